#!/usr/bin/env bash
# Runs a command with a private Wine prefix and a headless display, for
# building and testing the Windows programs on Linux:
#   - WINEPREFIX in build/wine-prefix (unless set), made on first use, with
#     Wine's virtual desktop on, so that windows get a drawn caption;
#   - always its own Xvfb display, even on a desktop, so that the tests never
#     open windows on the user's screen nor depend on it;
#   - a persistent wineserver, warmed up once, stopped at the end.
#
#   scripts/with_wine.sh COMMAND [ARG...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/wine_env.sh"

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

source "$repo/scripts/own_display.sh"
start_own_display 800x600x24 || { echo "with_wine: Xvfb did not start" >&2; exit 1; }

prepare_wine_prefix "${WINEPREFIX:-$repo/build/wine-prefix}" --virtual-desktop
wineserver -p
# One program first, so that the tests do not each pay for a cold start.
wine cmd /c exit >/dev/null 2>&1 || true

status=0
"$@" || status=$?
exit $status
