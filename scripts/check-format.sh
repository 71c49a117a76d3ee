#!/usr/bin/env bash
# Fails, listing the files, when a tracked C++ file under src/, tests/, bench/ or fuzz/ differs
# from what clang-format makes of it with the repository's .clang-format.
#
#   scripts/check-format.sh              # check
#   clang-format -i FILE...              # fix the files it lists
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $format ]]; then
  echo "check-format: clang-format is needed (apt-get install clang-format)" >&2
  exit 2
fi

unformatted=()
while IFS= read -r -d '' file; do
  [[ -f $file ]] || continue  # deleted in the work tree but not yet in the index
  if ! "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
           'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')

if ((${#unformatted[@]})); then
  echo "check-format: ${#unformatted[@]} files are not formatted per .clang-format:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: every tracked C++ file is formatted"
