#!/usr/bin/env bash
# Starts qvn-builder.exe under Wine, finds its window by its caption, takes
# a screenshot for a person to look at, then extracts an archive the way a
# person would (Alt+E, the path typed into the real Open chooser, Enter),
# closes the window with WM_CLOSE and checks that the program ends with 0.
#
#   smoke_test.sh QVN_BUILDER_EXE WINDOW_PROBE_EXE SCREENSHOT_PNG
set -uo pipefail
exe=$1 probe=$2 shot=$3
caption="QVN Builder v1.00"
: "${DISPLAY:?the smoke test needs a display (scripts/with_wine.sh starts Xvfb)}"

scratch=$(mktemp -d)
pid=""
fail() {
  echo "smoke test: $*"
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$scratch"
  exit 1
}
# docs\ and docs\a.txt holding "hi", then the end record.
printf 'd\x05docs\x00f\x0bdocs\\a.txt\x00\x02\x00\x00\x00hie' | gzip -n > "$scratch/a.qvn"

wine "$exe" &
pid=$!
wine "$probe" wait "$caption" 60 || fail "no main window"
sleep 1
mkdir -p "$(dirname "$shot")"
import -window root "$shot" && echo "screenshot: $shot"

xdotool key alt+e
wine "$probe" wait "QVN Builder" 30 || fail "Extract opened no chooser"
sleep 1
xdotool type --delay 20 "$(winepath -w "$scratch/a.qvn")"
xdotool key Return
for _ in $(seq 100); do
  [ -f "$scratch/docs/a.txt" ] && break
  sleep 0.2
done
[ "$(cat "$scratch/docs/a.txt" 2>/dev/null)" = hi ] || fail "Extract did not unpack beside the archive"
echo "extracted through the Open chooser: $scratch/docs/a.txt"

wine "$probe" close "$caption" || fail "could not close the window"
wait "$pid"
rc=$?
pid=""
rm -rf "$scratch"
echo "qvn-builder.exe exit code: $rc"
[ "$rc" -eq 0 ]
