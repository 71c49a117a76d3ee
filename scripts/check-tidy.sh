#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source file under src/ that a
# configured build folder compiles, two files at a time; fails on any finding.
#
#   scripts/check-tidy.sh [BUILD_DIR]      # default: build
#
# The build folder must have been configured (it writes compile_commands.json); configure it
# with the window (QUILLON_BUILD_APP=ON) so that src/app is checked too.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
database=$build/compile_commands.json
if [[ ! -f $database ]]; then
  echo "check-tidy: $database is missing; configure $build with cmake first" >&2
  exit 2
fi

runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [[ -z $runner || -z $tidy ]]; then
  echo "check-tidy: clang-tidy and run-clang-tidy are needed (apt-get install clang-tidy)" >&2
  exit 2
fi

files=$(python3 -c '
import json, sys
root = sys.argv[2] + "/src/"
for entry in json.load(open(sys.argv[1])):
    if entry["file"].startswith(root):
        print(entry["file"])' "$database" "$root" | sort -u)
if [[ -z $files ]]; then
  echo "check-tidy: $database compiles no file under src/" >&2
  exit 2
fi
echo "check-tidy: $(wc -l <<<"$files") files from $database"

# run-clang-tidy always asks for colour, and each file reports how many warnings of system headers
# it hid; strip both so that only findings remain.
status=0
"$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j 2 "^$root/src/" 2>&1 |
  sed -E -e 's/\x1b\[[0-9;]*m//g' -e '/^[0-9]+ warnings? generated\.$/d' || status=$?
if [[ $status -ne 0 ]]; then
  echo "check-tidy: findings above (fix them, or disable a check in .clang-tidy with its reason)" >&2
  exit 1
fi
echo "check-tidy: no findings"
