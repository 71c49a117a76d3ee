#!/usr/bin/env bash
# Installs what is missing, builds Quillon and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
# Prints how long each stage took, so that a slow one shows.
stage() {
  echo "== run-tests: $1 ($((SECONDS - started)) s so far)"
}

bash scripts/setup.sh
bash scripts/check-format.sh
bash scripts/build.sh -DQUILLON_WERROR=ON
stage "built"
bash scripts/check-tidy.sh build
stage "clang-tidy"

# The engine, its libraries and quillon-cli must build without Qt. They are
# compiled above without Qt's include folders, so a Qt include there already
# broke that build; here the project is configured with the window switched
# off, and no command that builds quillon-cli may name Qt.
cmake -S . -B build-noapp -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_APP=OFF \
  -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF -DQUILLON_WERROR=ON >/dev/null
if ninja -C build-noapp -t commands quillon-cli | grep -i 'qt6\|qtcore\|qtwidgets'; then
  echo "run-tests: quillon-cli needs Qt when the window is switched off" >&2
  exit 1
fi

ctest --test-dir build --output-on-failure -j2
stage "tests"
# The package is made from the Release build above.
bash scripts/check-install.sh --in build
stage "package"

# Once more with AddressSanitizer, UndefinedBehaviorSanitizer and the checked
# standard library.
# Line tables only (-g1): the sanitizers' reports keep their files and lines,
# and a test file compiles in 12.6 s instead of 16.4 s (the largest fault test,
# 2-core machine), about a fifth of this build.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQUILLON_GLIBCXX_ASSERTIONS=ON -DQUILLON_BUILD_BENCH=OFF >/dev/null
ninja -C build-asan
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" ctest --test-dir build-asan --output-on-failure -j2
stage "sanitizer build and tests"

# A few seconds of fuzzing on the committed corpora.
bash scripts/fuzz.sh 5
stage "fuzzing"
