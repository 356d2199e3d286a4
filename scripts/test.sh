#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the reading
# suites with zlib's inflate instead of ISA-L's, then the Windows build
# under Wine on a headless display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
cmake --workflow --preset dev
cmake --workflow --preset asan
cmake --workflow --preset zlib   # the container and extractor suites again, inflating with zlib
scripts/with_wine.sh cmake --workflow --preset windows
bash fuzz/run.sh
