#!/usr/bin/env bash
# Builds the Debian package: a clean Release build, then CPack's DEB generator
# with the dependencies computed from the shared libraries (dpkg-shlibdeps).
# The last line of output is the path of the .deb.
# Usage: scripts/package.sh [BUILD_DIR]        (default build-package; emptied first)
#        scripts/package.sh --in BUILD_DIR     (an existing Release build, brought up to date)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--in" ]; then
  build_dir="${2:?--in needs a build folder}"
  [ -f "$build_dir/CPackConfig.cmake" ] || { echo "package: $build_dir is not a configured build" >&2; exit 2; }
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build_dir/CMakeCache.txt" ||
    { echo "package: $build_dir is not a Release build" >&2; exit 2; }
else
  build_dir="${1:-build-package}"
  rm -rf "$build_dir"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >&2
fi
ninja -C "$build_dir" quillon quillon-cli >&2
(cd "$build_dir" && cpack -G DEB >&2)

deb="$(ls -t "$PWD/$build_dir"/*.deb | head -n 1)"
echo "$deb"
