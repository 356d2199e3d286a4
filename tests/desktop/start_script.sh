#!/usr/bin/env bash
# scripts/start.sh, run from a copy of the scripts folder with stand-ins
# for setup.sh, cmake, xdpyinfo and Wine, so that nothing is installed or
# built and no window opens:
#   - without a display (DISPLAY unset; no X server answering; a Wayland
#     socket but no Qt Wayland plugin), one sentence and exit 1, and the
#     window is never started;
#   - with one, it builds the window's target with one job a processor
#     (or as many as CMAKE_BUILD_PARALLEL_LEVEL says), shows the build's
#     progress lines and none of its other output, and starts the window
#     with the items as absolute paths of the caller's folder;
#   - a failing build shows the end of its log, exit 1;
#   - --windows builds and starts the Windows program under Wine instead.
#
#   start_script.sh START_SH
set -uo pipefail
start_sh=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
repo=$scratch/repo
stubs=$scratch/stubs
calls=$scratch/calls
mkdir -p "$repo/scripts" "$stubs" "$scratch/caller/sub" "$scratch/runtime"
cp "$start_sh" "$repo/scripts/start.sh"

# Each stand-in appends its name and arguments to $calls.
stub() {
  local name=$1 body=$2
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n%s\n' "$name" "$calls" "$body" >"$stubs/$name"
  chmod +x "$stubs/$name"
}
printf '#!/usr/bin/env bash\necho "setup.sh $*" >>"%s"\n' "$calls" >"$repo/scripts/setup.sh"
printf 'export WINEDEBUG=-all\nprepare_wine_prefix() { echo "prepare_wine_prefix $*" >>"%s"; }\n' "$calls" >"$repo/scripts/wine_env.sh"
chmod +x "$repo/scripts/setup.sh"
stub xdpyinfo '[ "$DISPLAY" = :live ]'
stub winepath 'echo "Z:${2//\//\\}"'
stub wine 'echo "wine started: $*" >>"'"$calls"'"'
# cmake: "--build" notes how many jobs it was given, prints progress among
# other lines and makes a program that tells what it was started with;
# QVN_TEST_BUILD=fail breaks it.
stub cmake '
if [ "$1" = --build ]; then
  echo "jobs ${CMAKE_BUILD_PARALLEL_LEVEL:-unset}" >>"'"$calls"'"
  echo "-- some configure chatter"
  echo "[ 40%] Building CXX object engine/CMakeFiles/qvn_engine.dir/x.cpp.o"
  echo "warning: something the log keeps"
  if [ "${QVN_TEST_BUILD:-}" = fail ]; then echo "error: the compiler says no"; exit 2; fi
  echo "[100%] Linking CXX executable qvn-builder"
  mkdir -p build/dev/qt_shell build/windows/shell
  printf "#!/bin/sh\necho \"window started: \$*\" >>\"%s\"\n" "'"$calls"'" >build/dev/qt_shell/qvn-builder
  chmod +x build/dev/qt_shell/qvn-builder
  touch build/windows/shell/qvn-builder.exe
fi'

passed=0 failed=0
# run_case NAME EXIT STDERR_PATTERN CALLS_PATTERN NOT_SEEN [ENV=VALUE...] -- ARG...
# Runs start.sh from caller/ with only the given environment beside PATH,
# HOME and XDG_RUNTIME_DIR; checks its status, that its standard error
# matches STDERR_PATTERN (grep -E, its lines joined by |), that the calls
# match CALLS_PATTERN, and that NOT_SEEN (a pattern, or "") occurs in
# neither.
run_case() {
  local name=$1 want_status=$2 want_err=$3 want_calls=$4 not_seen=$5 status err seen
  shift 5
  local env_args=()
  while [ "$1" != -- ]; do env_args+=("$1"); shift; done
  shift
  : >"$calls"
  rm -rf "$repo/build"
  err=$(cd "$scratch/caller" && env -i PATH="$stubs:/usr/bin:/bin" HOME="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
    "${env_args[@]}" bash "$repo/scripts/start.sh" "$@" 2>&1 >/dev/null)
  status=$?
  seen=$(tr '\n' '|' <"$calls")
  local why=""
  [ "$status" -eq "$want_status" ] || why="exit $status, not $want_status"
  grep -qE -- "$want_err" <<<"$(tr '\n' '|' <<<"$err")" || why="$why; stderr lacks /$want_err/"
  grep -qE -- "$want_calls" <<<"$seen" || why="$why; calls lack /$want_calls/"
  if [ -n "$not_seen" ] && grep -qE -- "$not_seen" <<<"$seen|$err"; then why="$why; /$not_seen/ was seen"; fi
  if [ -z "$why" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'start.sh %s: %s\n  its stderr:\n%s\n  the calls:\n%s\n' "$name" "${why#; }" "$(sed 's/^/    /' <<<"$err")" "$(sed 's/^/    /' "$calls")"
  fi
}

touch "$scratch/caller/sub/notes.txt"
socket=$scratch/runtime/wayland-test
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"

run_case "without DISPLAY" 1 "^start: .*DISPLAY is not set" "^$" "cmake --build|setup.sh|started:" -- sub/notes.txt
run_case "with no X server answering" 1 "no X server answers on DISPLAY=:dead" "^setup.sh \|xdpyinfo" "cmake --build|started:" \
  DISPLAY=:dead -- sub/notes.txt
run_case "with a Wayland socket but no display" 1 "^start: .*(Wayland plugin|DISPLAY is not set)" "^" "cmake --build|started:" \
  WAYLAND_DISPLAY=wayland-test -- sub/notes.txt
run_case "with a missing Wayland socket" 1 "DISPLAY is not set" "^$" "cmake --build|started:" \
  WAYLAND_DISPLAY=wayland-gone -- sub/notes.txt
run_case "with a display" 0 \
  "^start: building QVN Builder in build/dev.*\|start: \[ 40%\] Building CXX.*\|start: \[100%\] Linking CXX executable qvn-builder\|start: starting QVN Builder\|$" \
  "^setup.sh \|xdpyinfo.*cmake --preset dev\|cmake --build --preset dev --target qvn-builder qvn qvn_builder_man_page qvn_docs\|jobs [0-9]+\|window started: $scratch/caller/sub/notes.txt $scratch/caller/gone.qvn\|$" \
  "wine|configure chatter|warning: something" DISPLAY=:live -- sub/notes.txt gone.qvn
run_case "building with one job a processor" 0 "start: starting" "jobs $(nproc)\|" "" DISPLAY=:live -- sub/notes.txt
run_case "building with the jobs asked for" 0 "start: starting" "jobs 3\|" "" DISPLAY=:live CMAKE_BUILD_PARALLEL_LEVEL=3 --
run_case "whose build fails" 1 "the build failed.*error: the compiler says no" "cmake --build" "started:" \
  DISPLAY=:live QVN_TEST_BUILD=fail -- sub/notes.txt
run_case "--windows" 0 "building QVN Builder in build/windows" \
  "^setup.sh --windows\|.*cmake --preset windows\|cmake --build --preset windows --target qvn-builder\|jobs [0-9]+\|prepare_wine_prefix .*/qvn-builder/wine-prefix\|.*wine started: build/windows/shell/qvn-builder.exe Z:.*caller.sub.notes.txt" \
  "window started" DISPLAY=:live -- --windows sub/notes.txt
run_case "--windows without DISPLAY" 1 "DISPLAY is not set" "^$" "cmake --build|started:" \
  WAYLAND_DISPLAY=wayland-test -- --windows

# What the build printed besides its progress lines stays in the log.
run_case "keeping the build's chatter in the log" 0 "^start: building" "window started" "" DISPLAY=:live --
grep -q "warning: something the log keeps" "$repo/build/start.log" || { echo "start.sh: build/start.log lacks the build's output"; failed=$((failed + 1)); }

echo "start_script: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
