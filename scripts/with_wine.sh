#!/usr/bin/env bash
# Runs a command with a private Wine prefix and a display, for building and
# testing the Windows programs on Linux:
#   - WINEPREFIX in build/wine-prefix (unless set), made on first use, with
#     Wine's virtual desktop on, so that windows get a drawn caption;
#   - an Xvfb display when DISPLAY is not set;
#   - a persistent wineserver, warmed up once, stopped at the end.
#
#   scripts/with_wine.sh COMMAND [ARG...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

export WINEPREFIX="${WINEPREFIX:-$repo/build/wine-prefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install Mono or Gecko into a fresh prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mkdir -p "$(dirname "$WINEPREFIX")"

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number and writes it to the pipe.
  exec 3< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r -u 3 line
  xvfb_pid=${line#pid }
  read -r -u 3 -t 30 number || { echo "with_wine: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
fi

if [ ! -f "$WINEPREFIX/.qvn-ready" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.qvn-ready"
fi
wineserver -p
# One program first, so that the tests do not each pay for a cold start.
wine cmd /c exit >/dev/null 2>&1 || true

status=0
"$@" || status=$?
exit $status
