#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang and runs each one for a
# bounded time on its committed corpus; the targets run side by side.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target, 60 by default; TARGET names such as mask_matcher, all of
# them by default. New corpus entries go to a temporary folder that is removed
# afterwards; a failing input is kept in build-fuzz/findings/ and the script
# exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(source_reader compressed_reader mask_matcher prepare_rule ini_file)
fi

build=build-fuzz
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j2 "${targets[@]/#/fuzz_}" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"

declare -A runs
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  # The new corpus folder comes first: libFuzzer adds new entries to it. Single
  # allocations may exceed the memory limit: a damaged zstd header may ask for
  # a window of 2 GiB, which is allocated but touched only as far as the text goes.
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=4096 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 &
  runs[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  if wait "${runs[$target]}"; then
    echo "== $target: ${seconds}s, passed"
  else
    status=1
    echo "== $target: FAILED (input kept in $build/findings/)"
    grep -E 'MISMATCH|ERROR|SUMMARY' -A6 "$work/$target.log" | head -40 || true
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/$target.log" || true
done
exit "$status"
