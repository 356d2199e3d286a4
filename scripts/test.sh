#!/usr/bin/env bash
# Sets up, builds and runs every test: the Linux build, then the Windows
# build under Wine on a headless display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
cmake --workflow --preset dev
scripts/with_wine.sh cmake --workflow --preset windows
