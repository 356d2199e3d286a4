#!/usr/bin/env bash
# Sets up, builds and runs every test, one stage after the other: the
# Linux build, the Linux window end to end on an Xvfb display of its own,
# the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded suites under ThreadSanitizer,
# the reading suites with zlib's inflate instead of ISA-L's, the writing
# suites with zlib's deflate instead of libdeflate's, the Windows
# build under Wine on a headless display, and the fuzz targets.
#
# Each stage prints one line: its name, what it runs, its test counts and
# its time. Its whole output goes to build/test-logs/STAGE.log; when a stage
# fails, the end of that log follows its line and the next stage runs all
# the same. Under Wine a test that fails is run once more and counts as
# passed when that run passes (a Windows test once failed there and not
# again in some thousands of runs); the stage's line then names it, with what its first run said. The last
# line counts the tests of all stages, "N passed,
# N failed"; a stage that fails without a failed test to show for it (a
# build that breaks) counts as one failed. The exit status is 0 only when
# nothing failed.
#
# Builds and tests run as many jobs as there are processors; set
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL to run fewer.
set -uo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
logs=build/test-logs
mkdir -p "$logs"
passed=0
failed=0

# Counts the tests a log tells of: ctest's "NN% tests passed, F tests
# failed out of T" and the "N passed, N failed" line of the project's own
# scripts. Prints "PASSED FAILED".
count_tests() {
  awk '
    /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ { p += $9 - $4; f += $4; next }
    /(^|: )[0-9]+ passed, [0-9]+ failed$/ { n = split($0, w, " "); p += w[n - 3]; f += w[n - 1] }
    END { print p + 0, f + 0 }' "$1"
}

# Prints what the failed tests of a log said of their failure, ahead of the
# log's end, which holds only ctest's summary when many tests ran: each
# GoogleTest failure with the lines that follow it, a crash's exit code,
# and ctest's "***" verdicts with the start of the output after them. At
# most 80 lines.
failed_tests_own_lines() {
  local lines
  lines=$(grep -E -A12 '(: |^)Failure$|^\[  FAILED  \] .*\(|Exit code 0x|\*\*\*(Failed|Exception|Timeout)' "$1" | head -n 80)
  [ -n "$lines" ] || return 0
  echo "the failed tests' own lines:"
  echo "$lines"
  echo "..."
}

# stage NAME COMMAND...: runs COMMAND, its output in build/test-logs/NAME.log,
# prints the stage's line and adds its counts to the totals.
stage() {
  local name=$1 log=$logs/$1.log start=$SECONDS status counts p f retried
  shift
  "$@" >"$log" 2>&1 </dev/null
  status=$?
  read -r p f < <(count_tests "$log")
  if [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  passed=$((passed + p))
  failed=$((failed + f))
  counts="$p passed, $f failed"
  if [ "$p" -eq 0 ] && [ "$f" -eq 0 ]; then counts="no tests"; fi
  if [ "$status" -eq 0 ]; then
    printf '%-8s %s: %s, %d s\n' "$name" "$*" "$counts" $((SECONDS - start))
    # A stage that runs a failed test again (under Wine) passes when the
    # second run does; what the first run said is shown all the same.
    retried=$(sed -n 's/^.*Test  *#[0-9]*: \([^ ]*\) .*\*\*\*\(Failed\|Exception\|Timeout\).*$/\1/p' "$log" | sort -u)
    if [ -n "$retried" ]; then
      echo "    passed when run again: $(echo $retried)"
      failed_tests_own_lines "$log" | sed 's/^/    /'
    fi
  else
    printf '%-8s %s: %s, %d s, FAILED (exit %d); the end of %s:\n' "$name" "$*" "$counts" $((SECONDS - start)) "$status" "$log"
    failed_tests_own_lines "$log" | sed 's/^/    /'
    tail -n 40 "$log" | sed 's/^/    /'
  fi
}

stage setup   scripts/setup.sh --windows
stage dev     cmake --workflow --preset dev
stage desktop ctest --preset desktop   # the window end to end, on the dev build
stage asan    cmake --workflow --preset asan
stage tsan    cmake --workflow --preset tsan   # the engine suites, the threaded command-line cases and the Linux window
stage zlib    cmake --workflow --preset zlib   # the reading suites again, inflating with zlib
stage nolibdeflate cmake --workflow --preset nolibdeflate   # the writing suites again, compressing with zlib
stage windows scripts/with_wine.sh cmake --workflow --preset windows
stage fuzz    fuzz/run.sh --required

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
