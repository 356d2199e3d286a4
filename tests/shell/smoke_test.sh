#!/usr/bin/env bash
# Starts qvn-builder.exe under Wine, finds its window by its caption, takes
# a screenshot for a person to look at, closes it with WM_CLOSE and checks
# that the program ends with exit code 0.
#
#   smoke_test.sh QVN_BUILDER_EXE WINDOW_PROBE_EXE SCREENSHOT_PNG
set -uo pipefail
exe=$1 probe=$2 shot=$3
caption="QVN Builder v1.00"
: "${DISPLAY:?the smoke test needs a display (scripts/with_wine.sh starts Xvfb)}"

wine "$exe" &
pid=$!
if ! wine "$probe" wait "$caption" 60; then
  kill "$pid" 2>/dev/null
  exit 1
fi
sleep 1
mkdir -p "$(dirname "$shot")"
import -window root "$shot" && echo "screenshot: $shot"
wine "$probe" close "$caption" || { echo "could not close the window"; kill "$pid"; exit 1; }
wait "$pid"
rc=$?
echo "qvn-builder.exe exit code: $rc"
[ "$rc" -eq 0 ]
