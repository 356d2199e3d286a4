#!/usr/bin/env bash
# Sets up, builds and starts QVN Builder: the Windows program, under Wine
# on Linux, with a private Wine prefix under the user's cache folder. It
# needs a working display; without one, it says why and exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/windows/shell/qvn-builder.exe
log=build/start.log

# Says why QVN Builder cannot start, and what to do instead; exits 1.
no_window() {
  echo "start: $1" >&2
  echo "Start it from a desktop session, or run it on Windows: $program" >&2
  echo "Without a display, use the command-line tool: cmake --workflow --preset dev," >&2
  echo "then build/dev/cli/qvn --help" >&2
  exit 1
}

# Runs a step with its output in the log; on failure shows its end, exits 1.
logged() {
  local what=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "start: $what failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

scripts/setup.sh --windows
if [ -z "${DISPLAY:-}" ]; then
  no_window "QVN Builder is a window program and needs a display, and DISPLAY is not set."
fi
if ! xdpyinfo >/dev/null 2>&1; then
  no_window "no X server answers on DISPLAY=$DISPLAY, so QVN Builder cannot open its window."
fi

mkdir -p build
: >"$log"
echo "start: building QVN Builder in build/windows (the first time takes a while)" >&2
logged "configuring the Windows build" cmake --preset windows
# The build's own progress lines, the rest in the log.
set +e
cmake --build --preset windows --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target qvn-builder 2>&1 | tee -a "$log" |
  grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' | sed -u 's/^/start: /' >&2
built=${PIPESTATUS[0]}
set -e
if [ "$built" -ne 0 ]; then
  echo "start: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi

source scripts/wine_env.sh
prepare_wine_prefix "${XDG_CACHE_HOME:-$HOME/.cache}/qvn-builder/wine-prefix"
# Wine's own word on a window it could not make is the one diagnostic kept.
export WINEDEBUG="${WINEDEBUG},err+winediag"
echo "start: starting QVN Builder" >&2
status=0
wine "$program" 2>>"$log" || status=$?
if grep -qE 'nodrv_CreateWindow|cannot open display' "$log"; then
  no_window "Wine could not open QVN Builder's window on DISPLAY=$DISPLAY (see $log)."
fi
if [ "$status" -ne 0 ]; then
  echo "start: QVN Builder under Wine ended with exit status $status; Wine's errors, from $log:" >&2
  grep -E '^[0-9a-f]+:err:|^wine:' "$log" | tail -n 5 >&2
  exit 1
fi
