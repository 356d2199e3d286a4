#!/usr/bin/env bash
# Sets up, builds and starts QVN Builder, showing the build's progress:
#   - on Linux, the native window (Qt 6), built in build/dev;
#   - with --windows, the Windows program, built with mingw-w64 in
#     build/windows and run under Wine with a private Wine prefix under the
#     user's cache folder.
# Both need a working display; without one, it says why and exits 1 (Qt
# itself would abort). The items or the archive given are opened in the
# window, named as the caller's folder sees them.
#
#   scripts/start.sh [ITEM|ARCHIVE.qvn]...
#   scripts/start.sh --windows [ITEM...]
set -euo pipefail
windows=0
if [ "${1:-}" = --windows ]; then
  windows=1
  shift
fi
# The items as absolute paths, before the script moves to the repository;
# a missing one stays as it is named, for the window to mark.
items=()
for item in "$@"; do
  items+=("$(realpath -m -- "$item")")
done
cd "$(dirname "$0")/.."
if [ $windows -eq 1 ]; then
  preset=windows
  program=build/windows/shell/qvn-builder.exe
else
  preset=dev
  program=build/dev/qt_shell/qvn-builder
fi
log=build/start.log
# The build runs as many jobs as there are processors unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# Says why QVN Builder cannot start, and what to do instead; exits 1.
no_window() {
  echo "start: $1" >&2
  echo "Start it from a desktop session. Without a display, use the command-line tool:" >&2
  echo "cmake --workflow --preset dev, then build/dev/cli/qvn --help" >&2
  exit 1
}

# True when WAYLAND_DISPLAY names a compositor's socket that is there.
wayland_session() {
  local socket=${WAYLAND_DISPLAY:-}
  [ -n "$socket" ] || return 1
  case "$socket" in /*) ;; *) socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket ;; esac
  [ -S "$socket" ]
}

# True when Qt's Wayland plugin is installed.
qt_wayland_plugin() {
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-*.so" >/dev/null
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

# The window opens on X11 (a desktop's own server, or XWayland in a Wayland
# session); on Wayland itself only when Qt's Wayland plugin is installed,
# and the Windows program under Wine needs X11 in any case.
use_wayland=0
if [ -z "${DISPLAY:-}" ]; then
  if [ $windows -eq 0 ] && wayland_session && qt_wayland_plugin; then
    use_wayland=1
  elif [ $windows -eq 0 ] && wayland_session; then
    no_window "this Wayland session offers no X11 (XWayland) and Qt's Wayland plugin (qt6-wayland) is not installed, so QVN Builder cannot open its window."
  else
    no_window "QVN Builder is a window program and needs a display, and DISPLAY is not set."
  fi
fi

if [ $windows -eq 1 ]; then scripts/setup.sh --windows; else scripts/setup.sh; fi
if [ $use_wayland -eq 0 ] && ! xdpyinfo >/dev/null 2>&1; then
  no_window "no X server answers on DISPLAY=$DISPLAY, so QVN Builder cannot open its window."
fi

mkdir -p build
: >"$log"
echo "start: building QVN Builder in build/$preset (the first time takes a while)" >&2
logged "configuring the build" cmake --preset $preset
# The build's own progress lines, the rest in the log.
set +e
# On Linux what `cmake --install build/dev` installs is built too: qvn, the manual pages, the docs.
targets=(qvn-builder)
[ "$preset" = dev ] && targets+=(qvn qvn_builder_man_page qvn_docs)
cmake --build --preset $preset --target "${targets[@]}" 2>&1 | tee -a "$log" |
  grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)' | sed -u 's/^/start: /' >&2
built=${PIPESTATUS[0]}
set -e
if [ "$built" -ne 0 ]; then
  echo "start: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi

echo "start: starting QVN Builder" >&2
status=0
if [ $windows -eq 0 ]; then
  if [ $use_wayland -eq 1 ]; then export QT_QPA_PLATFORM=wayland; fi
  "$program" "${items[@]}" 2>>"$log" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "start: QVN Builder ended with exit status $status; its last words, from $log:" >&2
    tail -n 5 "$log" >&2
    exit 1
  fi
  exit 0
fi

source scripts/wine_env.sh
prepare_wine_prefix "${XDG_CACHE_HOME:-$HOME/.cache}/qvn-builder/wine-prefix"
# Wine's own word on a window it could not make is the one diagnostic kept.
export WINEDEBUG="${WINEDEBUG},err+winediag"
windows_items=()
for item in "${items[@]}"; do
  if ! windows_item=$(winepath -w "$item" 2>>"$log") || [ -z "$windows_item" ]; then
    echo "start: $item: Wine gives it no Windows name (see $log)" >&2
    exit 1
  fi
  windows_items+=("$windows_item")
done
wine "$program" "${windows_items[@]}" 2>>"$log" || status=$?
if grep -qE 'nodrv_CreateWindow|cannot open display' "$log"; then
  no_window "Wine could not open QVN Builder's window on DISPLAY=$DISPLAY (see $log)."
fi
if [ "$status" -ne 0 ]; then
  echo "start: QVN Builder under Wine ended with exit status $status; Wine's errors, from $log:" >&2
  grep -E '^[0-9a-f]+:err:|^wine:' "$log" | tail -n 5 >&2
  exit 1
fi
