#!/usr/bin/env bash
# Builds the Debian package: a clean Release build, then CPack's DEB generator
# with the dependencies computed from the shared libraries (dpkg-shlibdeps).
# The last line of output is the path of the .deb.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package; emptied first)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-package}"

rm -rf "$build_dir"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF \
  -DQUILLON_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >&2
ninja -C "$build_dir" quillon quillon-cli >&2
(cd "$build_dir" && cpack -G DEB >&2)

deb="$(ls -t "$PWD/$build_dir"/*.deb | head -n 1)"
echo "$deb"
