#!/usr/bin/env bash
# Installs what is missing, builds Quillon and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/src/app/quillon "$@"
