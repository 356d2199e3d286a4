#!/usr/bin/env bash
# QVN Builder from a file manager, end to end: PCManFM on an Xvfb display
# of its own, with the window's component installed into a prefix that the
# session reads as the user's data folder.
#   - A right click on an archive shows "Extract Here" and "Compress to
#     .qvn..." (screenshot qvn-builder-linux-file-manager-menu.png), and
#     Extract Here extracts the archive beside itself through
#     `qvn-builder --extract-here`, whose window then closes by itself.
#   - A row dragged from the window's contents onto PCManFM's folder view
#     lands there as a file (screenshot qvn-builder-linux-folders.png of
#     the contents, a folder opened, before the drag).
#
#   file_manager.sh BUILD_DIR QVN OUT_DIR
set -uo pipefail
build=$(realpath "$1") qvn=$(realpath "$2") shots=$(realpath -m "$3")
scratch=$(mktemp -d)
xvfb_pid="" manager_pid="" window_pid=""
cleanup() {
  for p in $window_pid $manager_pid; do kill "$p" 2>/dev/null; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "file manager: $*"
  for log in "$scratch"/*.log; do [ -s "$log" ] && { echo "$log:"; sed 's/^/    /' "$log"; }; done
  exit 1
}
command -v pcmanfm >/dev/null || { echo "pcmanfm is not installed (scripts/setup.sh installs it)"; exit 77; }

prefix=$scratch/prefix
env -u DESTDIR cmake --install "$build" --component qvn-builder --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "the install failed"
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=/usr/share PATH=$prefix/bin:$PATH QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

source "$(dirname "$0")/../../scripts/own_display.sh"
start_own_display 1024x768x24 || fail "Xvfb did not start"

wait_until() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    eval "$1" && return 0
    sleep 0.2
  done
  return 1
}
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# The folder PCManFM shows holds one archive of one top folder.
mkdir -p "$scratch/shown" "$scratch/src/docs/img" "$scratch/src/more"
echo a >"$scratch/src/docs/a.txt"
echo logo >"$scratch/src/docs/img/logo.png"
echo notes >"$scratch/src/notes.txt"
echo m >"$scratch/src/more/m.txt"
"$qvn" pack -q "$scratch/shown/docs.qvn" "$scratch/src/docs"
"$qvn" pack -q "$scratch/three.qvn" "$scratch/src/docs" "$scratch/src/notes.txt" "$scratch/src/more"

pcmanfm --no-desktop "$scratch/shown" >"$scratch/pcmanfm.log" 2>&1 &
manager_pid=$!
wait_until '[ -n "$(window_named shown)" ]' 20 || fail "PCManFM showed no window"
manager=$(window_named shown)
xdotool windowmove --sync "$manager" 0 0
xdotool windowsize --sync "$manager" 640 480
sleep 1
# The one icon stands first in the folder view, at its top left.
xdotool mousemove 207 97 click 3
sleep 1
import -window root "$shots/qvn-builder-linux-file-manager-menu.png" && echo "screenshot: $shots/qvn-builder-linux-file-manager-menu.png"
# From the end of the menu: Properties, then the two entries.
xdotool key Up Up Up Return
wait_until '[ -f "$scratch/shown/docs/img/logo.png" ]' 30 || fail "Extract Here from PCManFM's menu extracted nothing"
[ "$(cat "$scratch/shown/docs/a.txt")" = a ] || fail "Extract Here extracted docs/a.txt wrong"
wait_until '[ -z "$(window_named "QVN Builder")" ]' 20 || fail "the --extract-here window did not close by itself"
echo "Extract Here from PCManFM's menu extracted docs.qvn beside itself, and its window closed"

# A drag out of the contents onto PCManFM's folder view.
qvn-builder "$scratch/three.qvn" >"$scratch/window.log" 2>&1 &
window_pid=$!
wait_until '[ -n "$(window_named "three.qvn")" ]' 20 || fail "the window did not show three.qvn"
window=$(window_named "three.qvn")
xdotool windowmove --sync "$window" 400 0
xdotool windowsize --sync "$window" 600 420
sleep 1
# Rows: docs, notes.txt, more: "more" opened with its arrow, then notes.txt selected.
xdotool mousemove 419 139 click 1
sleep 0.5
xdotool mousemove 480 121 click 1
sleep 0.5
import -window root "$shots/qvn-builder-linux-folders.png" && echo "screenshot: $shots/qvn-builder-linux-folders.png"
xdotool mousemove 480 121 mousedown 1
sleep 0.3
for x in 470 450 420 380 330 280 250; do
  xdotool mousemove "$x" 300
  sleep 0.15
done
sleep 0.5
xdotool mouseup 1
wait_until '[ "$(cat "$scratch/shown/notes.txt" 2>/dev/null)" = notes ]' 20 || fail "the row dragged did not land in PCManFM's folder"
echo "notes.txt dragged from the contents landed in PCManFM's folder"
