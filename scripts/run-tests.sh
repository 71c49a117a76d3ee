#!/usr/bin/env bash
# Installs what is missing, builds Quillon and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-format.sh
bash scripts/build.sh -DQUILLON_WERROR=ON
bash scripts/check-tidy.sh build

# The engine and its libraries must build without Qt: configure them once
# more with the window switched off, so a Qt include there breaks the build.
cmake -S . -B build-noapp -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_APP=OFF \
  -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF -DQUILLON_WERROR=ON >/dev/null
ninja -C build-noapp quillon-cli

ctest --test-dir build --output-on-failure -j2
bash scripts/check-install.sh build-package

# Once more with AddressSanitizer, UndefinedBehaviorSanitizer and the checked
# standard library.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON \
  -DQUILLON_GLIBCXX_ASSERTIONS=ON -DQUILLON_BUILD_BENCH=OFF >/dev/null
ninja -C build-asan
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ctest --test-dir build-asan --output-on-failure -j2

# A few seconds of fuzzing on the committed corpora.
bash scripts/fuzz.sh 5
