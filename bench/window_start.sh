#!/usr/bin/env bash
# How soon the Linux window shows and how much memory it holds once shown,
# beside a bare Qt Widgets window of its make (bench/bare_window.cpp), on
# an Xvfb display of its own. Runs PAIRS pairs (9 unless given), the order
# alternating from pair to pair; each run is timed from its start until its
# window is mapped (looked for every 10 ms), and its resident memory read
# 1 s later, idle. Prints each pair, then the medians and the ratios
# qvn-builder / bare window (median, range).
#
#   bench/window_start.sh QVN_BUILDER [PAIRS]
set -euo pipefail
program=$(realpath "$1")
pairs=${2:-9}
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

read -r -a qt_flags <<<"$(pkg-config --cflags --libs Qt6Widgets)"
g++ -O2 -fPIC -std=c++17 "$here/bare_window.cpp" -o "$scratch/bare_window" "${qt_flags[@]}"

source "$here/../scripts/own_display.sh"
start_own_display 1024x768x24 || { echo "window_start: Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$scratch/runtime
unset WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"

# measure PROGRAM TITLE: prints "MILLISECONDS KIB" for one start.
measure() {
  local started shown pid rss
  started=$(date +%s%N)
  "$1" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "$1 ended before its window showed" >&2; exit 1; }
    sleep 0.01
  done
  shown=$(date +%s%N)
  sleep 1
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$(((shown - started) / 1000000)) $rss"
}

# A start of each, not counted, warms the page cache.
measure "$program" "^QVN Builder" >/dev/null
measure "$scratch/bare_window" "^Bare Qt window" >/dev/null
: >"$scratch/pairs"
for i in $(seq "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then
    ours=$(measure "$program" "^QVN Builder")
    bare=$(measure "$scratch/bare_window" "^Bare Qt window")
  else
    bare=$(measure "$scratch/bare_window" "^Bare Qt window")
    ours=$(measure "$program" "^QVN Builder")
  fi
  echo "$ours $bare" | tee -a "$scratch/pairs" |
    awk '{ printf "pair: qvn-builder %d ms, %.1f MiB; bare window %d ms, %.1f MiB\n", $1, $2 / 1024, $3, $4 / 1024 }'
done

# Medians of each column and of the two ratios, with the ratios' ranges.
python3 - "$scratch/pairs" <<'PY'
import statistics, sys
rows = [list(map(int, line.split())) for line in open(sys.argv[1])]
ms, kib, bare_ms, bare_kib = zip(*rows)
t = [a / b for a, b in zip(ms, bare_ms)]
m = [a / b for a, b in zip(kib, bare_kib)]
print(f"qvn-builder: shown after {statistics.median(ms):.0f} ms, {statistics.median(kib) / 1024:.1f} MiB resident (medians of {len(rows)})")
print(f"bare window: shown after {statistics.median(bare_ms):.0f} ms, {statistics.median(bare_kib) / 1024:.1f} MiB resident")
print(f"start-up time ratio qvn-builder / bare window: {statistics.median(t):.2f} ({min(t):.2f}-{max(t):.2f}; {len(rows)})")
print(f"resident memory ratio qvn-builder / bare window: {statistics.median(m):.2f} ({min(m):.2f}-{max(m):.2f}; {len(rows)})")
PY
