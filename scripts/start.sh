#!/usr/bin/env bash
# Sets up, builds and starts QVN Builder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target qvn >/dev/null
exec build/dev/cli/qvn --help
