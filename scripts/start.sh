#!/usr/bin/env bash
# Sets up, builds and starts QVN Builder: the Windows program, under Wine
# on Linux. It needs a display; without one, it says so and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows --target qvn-builder qvn >/dev/null
program=build/windows/shell/qvn-builder.exe
if [ -z "${DISPLAY:-}" ]; then
  echo "QVN Builder is a window program and needs a display, and DISPLAY is not set." >&2
  echo "Start it from a desktop session, or run it on Windows: $program" >&2
  echo "Without a display, use the command-line tool: cmake --preset dev && cmake --build --preset dev," >&2
  echo "then build/dev/cli/qvn --help" >&2
  exit 1
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$program"
