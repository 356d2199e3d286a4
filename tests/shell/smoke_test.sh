#!/usr/bin/env bash
# Starts qvn-builder.exe under Wine, finds its window by its caption and
# drives it the way a person would:
#   - takes a screenshot for a person to look at;
#   - extracts an archive (Alt+E, the path typed into the real Open
#     chooser, Enter);
#   - packs a 3 GiB file dropped on the list three times (so that the job
#     lasts on a fast machine too), checks that the window answers and
#     shows progress while the job runs, presses Alt+C and checks that the
#     job stops, leaving nothing, and the window stays;
#   - packs again and closes the window during the job: the program must
#     end with 0 and leave nothing.
# Screenshots during the job and after the cancel go beside the first.
#
#   smoke_test.sh QVN_BUILDER_EXE WINDOW_PROBE_EXE SCREENSHOT_PNG
set -uo pipefail
exe=$1 probe=$2 shot=$3
caption="QVN Builder v1.00"
hint_id=1006
own_hint="Drag && Drop your file(s) or folder(s) into the list box"
: "${DISPLAY:?the smoke test needs a display (scripts/with_wine.sh starts Xvfb)}"

scratch=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "smoke test: $*"
  exit 1
}

# Waits up to $2 seconds for the hint line to begin with $1.
wait_for_hint() {
  local deadline=$((SECONDS + $2)) text
  while [ $SECONDS -lt $deadline ]; do
    text=$(wine "$probe" text "$caption" $hint_id 2>/dev/null | tr -d '\r')
    case "$text" in "$1"*) return 0 ;; esac
    sleep 0.2
  done
  echo "smoke test: the hint line shows \"$text\", not \"$1...\""
  return 1
}

# Asks for the archive name in the Save chooser that Alt+P opens.
pack_into() {
  xdotool key alt+p
  wine "$probe" wait "QVN Builder" 30 || fail "Pack opened no chooser"
  sleep 1
  xdotool type --delay 20 "$(winepath -w "$1")"
  xdotool key Return
}

screenshot() {
  import -window root "$1" && echo "screenshot: $1"
}

# docs\ and docs\a.txt holding "hi", then the end record.
printf 'd\x05docs\x00f\x0bdocs\\a.txt\x00\x02\x00\x00\x00hie' | gzip -n > "$scratch/a.qvn"
# Sparse: it costs no disk, and packing it still takes some seconds.
truncate -s 3G "$scratch/big.bin"
mkdir "$scratch/out"

wine "$exe" &
pid=$!
wine "$probe" wait "$caption" 60 || fail "no main window"
sleep 1
mkdir -p "$(dirname "$shot")"
screenshot "$shot"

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
wait_for_hint "Extracted 1 file and 1 folder into " 10 || fail "the hint line does not say what Extract did"

big=$(winepath -w "$scratch/big.bin")
wine "$probe" drop "$caption" "$big" "$big" "$big" || fail "could not drop on the list"
sleep 0.5
pack_into "$scratch/out/big"
wait_for_hint "Packing big.bin: " 30 || fail "no progress on the hint line"
wine "$probe" answers "$caption" || fail "the window does not answer during the job"
sleep 1
wine "$probe" text "$caption" $hint_id
screenshot "${shot%.png}-packing.png"

xdotool key alt+c
cancelled_at=$SECONDS
wait_for_hint "$own_hint" 20 || fail "Alt+C did not stop the job"
echo "the job stopped within $((SECONDS - cancelled_at + 1)) s of Alt+C"
wine "$probe" wait "QVN Builder" 10 || fail "no box after the cancelled Pack"
sleep 0.5
screenshot "${shot%.png}-cancelled.png"
[ -z "$(ls -A "$scratch/out")" ] || fail "the cancelled Pack left: $(ls -A "$scratch/out")"
xdotool key Return
wine "$probe" answers "$caption" || fail "the window does not answer after the cancel"

pack_into "$scratch/out/again"
wait_for_hint "Packing big.bin: " 30 || fail "the second Pack shows no progress"
wine "$probe" close "$caption" || fail "could not close the window"
wait "$pid"
rc=$?
pid=""
[ -z "$(ls -A "$scratch/out")" ] || fail "closing during Pack left: $(ls -A "$scratch/out")"
echo "qvn-builder.exe exit code after a close during Pack: $rc"
[ "$rc" -eq 0 ]
