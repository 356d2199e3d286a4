#!/usr/bin/env bash
# Builds the fuzz targets (CMake preset `fuzz`: clang, libFuzzer, ASan and
# UBSan, and ISA-L's inflater where the build has it; preset `fuzz-zlib`:
# the same with zlib's, the Windows build's), writes their seeds and runs
# each target for a bounded time, with the tokens of fuzz/records.dict: the
# extract target once with each inflater. A short -fork run then checks that
# the jobs' scratch folders are gone.
#
#   fuzz/run.sh [--required] [SECONDS] [LIBFUZZER_OPTION...]
#
# SECONDS is the time per target: 25 by default (the test command's run);
# a long run is `fuzz/run.sh 3600`. Options go to every target as they
# stand (`-jobs=4`, `-max_len=65536`). Inputs that reach new code are kept in
# build/fuzz/corpus/TARGET for the next run; a crash leaves its input in
# build/fuzz/crashes/, shows the end of the target's log and fails the run.
# The last line counts the targets, "fuzz: N passed, N failed".
# Where clang's libFuzzer runtime is missing, says so and exits 0; with
# --required (the test command, whose setup installs it) that fails the run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
required=0
if [ "${1:-}" = --required ]; then required=1; shift; fi
seconds=${1:-25}
shift $(($# > 0 ? 1 : 0))
case "$seconds" in '' | *[!0-9]*) echo "fuzz: SECONDS must be a number, not '$seconds'" >&2; exit 2 ;; esac

probe=$(mktemp -d "${TMPDIR:-/tmp}/qvn-fuzz-probe.XXXXXX")
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  missing="clang++ with its libFuzzer runtime is missing (Debian: clang and libclang-rt-14-dev; scripts/setup.sh installs them)"
  if [ "$required" -eq 1 ]; then echo "fuzz: cannot run: $missing" >&2; exit 1; fi
  echo "fuzz: skipped: $missing"
  exit 0
fi

build=$repo/build/fuzz
for preset in fuzz fuzz-zlib; do
  echo "fuzz: building the targets (preset $preset)"
  cmake --preset "$preset" -S "$repo" >/dev/null
  # The zlib build is for the extract target alone.
  only=()
  if [ "$preset" = fuzz-zlib ]; then only=(--target extract_fuzzer); fi
  cmake --build --preset "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${only[@]}" >"$probe/build.log" 2>&1 ||
    { cat "$probe/build.log" >&2; exit 1; }
done
python3 "$repo/fuzz/make_seeds.py" "$build/cli/qvn" "$build/seeds"
mkdir -p "$build/crashes" "$build/logs"

passed=0
failed=0
# TARGET or TARGET@PRESET: the target as the preset built it. The corpus
# and seeds are shared: both builds read the same archives.
for run in extract record_parser extract@fuzz-zlib; do
  target=${run%@*}
  binary=$build/fuzz/${target}_fuzzer
  name=$target
  if [ "$run" != "$target" ]; then
    binary=$repo/build/${run#*@}/fuzz/${target}_fuzzer
    name=$target-${run#*@}
  fi
  corpus=$build/corpus/$target
  log=$build/logs/$name.log
  mkdir -p "$corpus"
  if UBSAN_OPTIONS=print_stacktrace=1 "$binary" -max_total_time="$seconds" -timeout=20 \
       -max_len=8192 -dict="$repo/fuzz/records.dict" -artifact_prefix="$build/crashes/$name-" "$@" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
    echo "fuzz: ${name}_fuzzer: ${runs:-?} inputs in ${seconds} s, no fault; corpus $(find "$corpus" -type f | wc -l) inputs"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz: ${name}_fuzzer FAILED; its log ($log) ends:" >&2
    tail -n 40 "$log" >&2
  fi
done
# A -fork run's jobs end by _Exit: their scratch folders must still go.
temp=${TMPDIR:-/tmp}
fork_log=$build/logs/extract-fork.log
if ! "$build/fuzz/extract_fuzzer" -fork=2 -max_total_time=5 -max_len=8192 -artifact_prefix="$build/crashes/extract-fork-" \
     "$build/seeds/extract" >"$fork_log" 2>&1; then
  echo "fuzz: extract_fuzzer -fork=2 FAILED; its log ($fork_log) ends:" >&2
  tail -n 40 "$fork_log" >&2
  failed=$((failed + 1))
fi
left=0
for folder in "$temp"/qvn-fuzz-[0-9]*-*; do
  [ -d "$folder" ] || continue
  pid=${folder##*/qvn-fuzz-}
  pid=${pid%%-*}
  if ! kill -0 "$pid" 2>/dev/null; then left=$((left + 1)); fi
done
if [ "$left" -eq 0 ]; then
  echo "fuzz: -fork=2 for 5 s left no scratch folder of an ended job in $temp"
  passed=$((passed + 1))
else
  echo "fuzz: $left scratch folders of ended jobs left in $temp (qvn-fuzz-PID-*)" >&2
  failed=$((failed + 1))
fi
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
