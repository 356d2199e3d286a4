#!/usr/bin/env bash
# Runs the Linux window on an Xvfb display of its own and drives it the way
# a person with a file manager would:
#   - a screenshot at start, with the list focused;
#   - a drop from another X client (xdnd_source, speaking XDND) of a file
#     and a folder is taken; a drop of plain text is refused;
#   - Pack through the real Save chooser (Alt+P, the name typed, Enter)
#     writes NAME.qvn holding what was dropped;
#   - a 3 GiB file dropped three times is packed, and Alt+C during that
#     Pack stops it within seconds, leaving neither an archive nor a
#     temporary, with the window still there;
#   - with the window's desktop files installed into a prefix of the
#     test's own, `gio open ARCHIVE.qvn` (what a file manager's double
#     click does) starts the window on the archive's contents, its name in
#     the title, and Extract Selected (Alt+S) of the last member extracts
#     that one alone beside the archive;
#   - Alt+C with no job ends the program with status 0.
# Screenshots go to OUT_DIR: qvn-builder-linux.png at start,
# qvn-builder-linux-packing.png during the long Pack,
# qvn-builder-linux-contents.png of the contents view.
#
#   end_to_end.sh QVN_BUILDER XDND_SOURCE QVN OUT_DIR BUILD_DIR
set -uo pipefail
program=$(realpath "$1") xdnd_source=$(realpath "$2") qvn=$(realpath "$3") shots=$(realpath -m "$4") build=$(realpath "$5")
title="QVN Builder"
scratch=$(mktemp -d)
xvfb_pid="" pid="" viewer_pid=""
cleanup() {
  for p in $viewer_pid $pid; do kill "$p" 2>/dev/null; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "end to end: $*"
  [ -n "$pid" ] && [ -f "$scratch/window.log" ] && { echo "the window's output:"; sed 's/^/    /' "$scratch/window.log"; }
  exit 1
}

source "$(dirname "$0")/../../scripts/own_display.sh"
start_own_display 1024x768x24 || fail "Xvfb did not start"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$scratch/runtime"

# Waits up to $2 seconds for a visible window whose name matches $1 (a
# pattern of xdotool's), looking every $poll seconds (0.2 unless set);
# prints its id.
wait_window() {
  local deadline=$((SECONDS + $2)) found
  while [ $SECONDS -lt $deadline ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep "${poll:-0.2}"
  done
  return 1
}

# Waits up to $2 seconds for a visible window other than $1 (a chooser or
# a box the window opened); prints its id.
wait_other_window() {
  local deadline=$((SECONDS + $2)) w
  while [ $SECONDS -lt $deadline ]; do
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      [ "$w" != "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.2
  done
  return 1
}

# Waits up to $2 seconds for the condition command $1 to succeed.
wait_until() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    eval "$1" && return 0
    sleep 0.2
  done
  return 1
}

screenshot() {
  import -window "$1" "$2" && echo "screenshot: $2"
}

# Types a full path into the chooser that the keys $2 open from window $1,
# and presses Enter.
choose() {
  local chooser
  xdotool windowfocus --sync "$1" key "$2"
  chooser=$(wait_other_window "$1" 20) || fail "$2 opened no chooser"
  sleep 0.5
  xdotool windowfocus --sync "$chooser" type --delay 15 "$3"
  xdotool key Return
}

mkdir -p "$scratch/in/docs" "$scratch/out" "$shots"
echo hi >"$scratch/in/docs/a.txt"
echo notes >"$scratch/in/notes.txt"
# Sparse: it costs no disk, and packing it three times takes some seconds.
truncate -s 3G "$scratch/in/big.bin"

cd "$scratch" || fail "cannot enter $scratch"
started=$(date +%s%N)
"$program" >"$scratch/window.log" 2>&1 &
pid=$!
main=$(poll=0.02 wait_window "^$title" 30) || fail "no window named \"$title\" appeared"
shown=$(date +%s%N)
xdotool windowfocus --sync "$main"
sleep 1
screenshot "$main" "$shots/qvn-builder-linux.png"
# For the record, not a test: how soon the window showed, and its size.
echo "the window showed $(((shown - started) / 1000000)) ms after its start;" \
  "$(awk '/^VmRSS/ { printf "%.1f MiB", $2 / 1024 }' "/proc/$pid/status") resident, idle"

"$xdnd_source" "$title" "$scratch/in/docs" "$scratch/in/notes.txt" || fail "the window did not take a drop of a folder and a file"
"$xdnd_source" --type text/plain "$title" "$scratch/in/notes.txt"
refused=$?
[ "$refused" -eq 3 ] || fail "a drop of plain text ended with status $refused, not 3 (refused)"

choose "$main" alt+p "$scratch/out/small"
wait_until '[ -f "$scratch/out/small.qvn" ] && "$qvn" test "$scratch/out/small.qvn" >/dev/null 2>&1' 30 ||
  fail "Pack through the chooser made no complete small.qvn: $(ls -A "$scratch/out")"
listed=$("$qvn" list "$scratch/out/small.qvn" | tr '\n' ' ')
[ "$listed" = "docs docs/a.txt notes.txt " ] || fail "small.qvn holds: $listed"
echo "packed through the chooser: $listed"
wait_until '[ "$(xdotool search --onlyvisible --name . | wc -l)" -eq 1 ]' 10 || fail "a box stays open after the Pack"

# The list is cleared by hand: Ctrl+A and Delete, so only big.bin is packed.
xdotool windowfocus --sync "$main" key ctrl+a Delete
for _ in 1 2 3; do
  "$xdnd_source" "$title" "$scratch/in/big.bin" >/dev/null || fail "the window did not take the drop of big.bin"
done
choose "$main" alt+p "$scratch/out/big"
wait_until 'compgen -G "$scratch/out/.big.qvn.*.part" >/dev/null' 30 || fail "the long Pack wrote no temporary"
# Long enough for the time left to show beside the bar.
sleep 3.5
screenshot "$main" "$shots/qvn-builder-linux-packing.png"
xdotool windowfocus --sync "$main" key alt+c
cancelled_at=$SECONDS
wait_until '[ -z "$(ls -A "$scratch/out" | grep -v "^small.qvn$")" ]' 20 ||
  fail "the cancelled Pack left: $(ls -A "$scratch/out")"
echo "the cancelled Pack left nothing, $((SECONDS - cancelled_at)) s after Alt+C"
kill -0 "$pid" 2>/dev/null || fail "the window ended when the Pack was cancelled"
# A box may say that the Pack was cancelled; Enter closes it.
if box=$(wait_other_window "$main" 3); then xdotool windowfocus --sync "$box" key Return; fi

# The desktop as a user's session sees it once the window's component is
# installed into their own data folder: only the prefix's entry opens
# .qvn files, and its qvn-builder is the one on the PATH.
prefix=$scratch/prefix
env -u DESTDIR cmake --install "$build" --component qvn-builder --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install of the window's component failed: $(cat "$scratch/install.log")"
(
  export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$scratch/config PATH=$prefix/bin:$PATH
  cd "$scratch/out" && gio open small.qvn
) || fail "gio open small.qvn failed"
viewer=$(wait_window "small\\.qvn" 30) || fail "gio open small.qvn showed no window with the archive's name"
viewer_pid=$(xdotool getwindowpid "$viewer")
[ "$(readlink "/proc/$viewer_pid/exe")" = "$prefix/bin/qvn-builder" ] ||
  fail "small.qvn was opened by $(readlink "/proc/$viewer_pid/exe"), not the installed qvn-builder"
echo "gio open small.qvn started the installed qvn-builder on it"
sleep 1
# The last member, notes.txt, selected with the keyboard and extracted
# alone, beside the archive.
xdotool windowfocus --sync "$viewer" key End
sleep 0.5
screenshot "$viewer" "$shots/qvn-builder-linux-contents.png"
xdotool key alt+s
wait_until '[ "$(cat "$scratch/out/notes.txt" 2>/dev/null)" = notes ]' 20 || fail "Extract Selected wrote no notes.txt beside small.qvn"
[ ! -e "$scratch/out/docs" ] || fail "Extract Selected of notes.txt extracted docs too"
echo "extracted the selected notes.txt beside small.qvn"
# Close leaves the contents for the list; Cancel on the list ends the program.
xdotool windowfocus --sync "$viewer" key alt+c
wait_until '[ "$(xdotool getwindowname "$viewer")" = "QVN Builder" ]' 10 || fail "Close did not go back to the list"
xdotool windowfocus --sync "$viewer" key alt+c
# Not this script's child, it may stay a zombie until its new parent
# reaps it.
wait_until '! grep -qv "^[0-9]* ([^)]*) Z" "/proc/$viewer_pid/stat" 2>/dev/null' 10 || fail "Alt+C did not end the contents window"
viewer_pid=""

xdotool windowfocus --sync "$main" key alt+c
wait_until '! kill -0 "$pid" 2>/dev/null' 10 || fail "Alt+C with no job did not end the program"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after Alt+C"
echo "end to end: all steps passed"
