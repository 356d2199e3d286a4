#!/usr/bin/env bash
# Builds the fuzz targets (CMake preset `fuzz`: clang, libFuzzer, ASan and
# UBSan), writes their seeds and runs each target for a bounded time, with
# the tokens of fuzz/records.dict.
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
echo "fuzz: building the targets (preset fuzz)"
cmake --preset fuzz -S "$repo" >/dev/null
cmake --build --preset fuzz --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >"$probe/build.log" 2>&1 || { cat "$probe/build.log" >&2; exit 1; }
python3 "$repo/fuzz/make_seeds.py" "$build/cli/qvn" "$build/seeds"
mkdir -p "$build/crashes" "$build/logs"

passed=0
failed=0
for target in extract record_parser; do
  corpus=$build/corpus/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus"
  if UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 \
       -max_len=8192 -dict="$repo/fuzz/records.dict" -artifact_prefix="$build/crashes/$target-" "$@" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
    echo "fuzz: ${target}_fuzzer: ${runs:-?} inputs in ${seconds} s, no fault; corpus $(find "$corpus" -type f | wc -l) inputs"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz: ${target}_fuzzer FAILED; its log ($log) ends:" >&2
    tail -n 40 "$log" >&2
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
