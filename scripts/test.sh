#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows
# build under Wine on a headless display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
cmake --workflow --preset dev
cmake --workflow --preset asan
scripts/with_wine.sh cmake --workflow --preset windows
bash fuzz/run.sh
