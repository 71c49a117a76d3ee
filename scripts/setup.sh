#!/usr/bin/env bash
# Installs the Debian packages that building, testing, benchmarking and running Quillon need.
# Packages already present are skipped; nothing is fetched from outside Debian's archive.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # core libraries
  libssl-dev libutf8proc-dev
  # compressed sources (ISA-L inflates gzip; zlib makes the tests' fixtures)
  libisal-dev libbz2-dev liblzma-dev libzstd-dev liblz4-dev zlib1g-dev
  # window
  qt6-base-dev libgl-dev libx11-dev
  # tests and benchmarks (the compression tools write the tests' files as users get them)
  gzip bzip2 xz-utils zstd lz4
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth x11-utils python3 time
  # benchmark peers
  mawk ripgrep
  # processors without AVX2 or POPCNT, emulated for the CPU feature test
  qemu-user
  # fuzzing (libFuzzer)
  clang libclang-rt-14-dev
  # quality gates
  clang-format clang-tidy
  # install and package checks (validators, man pages, the Debian package)
  desktop-file-utils appstream man-db dpkg-dev fakeroot file librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
