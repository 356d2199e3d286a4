#!/usr/bin/env bash
# The contents view and selection on large archives, as ratios of paired
# runs made side by side (the order alternating from pair to pair):
#
# - the Linux window opening a 1,000,000-record archive (offscreen): time
#   to its first rows and to all of them, against `qvn list` of the same
#   archive; the longest the window's thread went without answering; its
#   resident memory once all rows are in;
# - the window's Select All + Extract Selected of 100,000 records against
#   its Extract of the whole archive;
# - `qvn extract A.qvn $(qvn list A.qvn)` (every name a member) of 100,000
#   records against `qvn extract A.qvn`.
#
#   bench/contents_view.sh BUILD_DIR [PAIRS]     (BUILD_DIR: build/dev, say; PAIRS: 5)
set -euo pipefail
export LC_ALL=C
build=$(realpath "$1")
pairs=${2:-5}
bench="$build/tests/qvn_contents_bench"
qvn="$build/cli/qvn"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$bench" make "$scratch/million.qvn" 1000000
"$bench" make "$scratch/hundred.qvn" 100000

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }
# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

first=() all=() stall=() rss=() list_ratio=() first_ratio=()
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then
    read -r f a s r _ < <("$bench" open "$scratch/million.qvn" 2>/dev/null)
    start=$EPOCHREALTIME; "$qvn" list "$scratch/million.qvn" >/dev/null; list=$(ms "$start" "$EPOCHREALTIME")
  else
    start=$EPOCHREALTIME; "$qvn" list "$scratch/million.qvn" >/dev/null; list=$(ms "$start" "$EPOCHREALTIME")
    read -r f a s r _ < <("$bench" open "$scratch/million.qvn" 2>/dev/null)
  fi
  first+=("$f"); all+=("$a"); stall+=("$s"); rss+=("$r")
  list_ratio+=("$(awk -v a="$a" -v b="$list" 'BEGIN { printf "%.2f", a / b }')")
  first_ratio+=("$(awk -v a="$f" -v b="$list" 'BEGIN { printf "%.2f", a / b }')")
done
echo "1,000,000 records opened in the window, $pairs runs (medians):"
echo "  first rows: $(printf '%s\n' "${first[@]}" | median) ms; all rows: $(printf '%s\n' "${all[@]}" | median) ms"
echo "  all rows / qvn list: $(printf '%s\n' "${list_ratio[@]}" | median) (range $(printf '%s\n' "${list_ratio[@]}" | sort -g | head -1)-$(printf '%s\n' "${list_ratio[@]}" | sort -g | tail -1)); first rows / qvn list: $(printf '%s\n' "${first_ratio[@]}" | median)"
echo "  longest time the window did not answer: $(printf '%s\n' "${stall[@]}" | median) ms; resident: $(printf '%s\n' "${rss[@]}" | median) MiB"

window_ratio=() cli_ratio=()
cd "$scratch"
# 100,000 names take more than the usual 2 MiB of arguments.
ulimit -s unlimited 2>/dev/null || ulimit -s 65536
"$qvn" list hundred.qvn >names
for ((i = 0; i < pairs; i++)); do
  rm -rf folder*; sync
  if ((i % 2 == 0)); then
    whole=$("$bench" extract hundred.qvn all 2>/dev/null); rm -rf folder*; sync
    chosen=$("$bench" extract hundred.qvn selected 2>/dev/null)
  else
    chosen=$("$bench" extract hundred.qvn selected 2>/dev/null); rm -rf folder*; sync
    whole=$("$bench" extract hundred.qvn all 2>/dev/null)
  fi
  window_ratio+=("$(awk -v a="$chosen" -v b="$whole" 'BEGIN { printf "%.2f", a / b }')")
  rm -rf x; mkdir x; sync
  start=$EPOCHREALTIME; "$qvn" extract -q hundred.qvn -C x; whole=$(ms "$start" "$EPOCHREALTIME")
  rm -rf x; mkdir x; sync
  # shellcheck disable=SC2046  # one member a name, as a person would type them
  start=$EPOCHREALTIME; "$qvn" extract -q hundred.qvn -C x $(cat names); chosen=$(ms "$start" "$EPOCHREALTIME")
  cli_ratio+=("$(awk -v a="$chosen" -v b="$whole" 'BEGIN { printf "%.2f", a / b }')")
done
echo "100,000 records, $pairs pairs (median ratio, range):"
echo "  window, Select All + Extract Selected / Extract: $(printf '%s\n' "${window_ratio[@]}" | median) ($(printf '%s\n' "${window_ratio[@]}" | sort -g | head -1)-$(printf '%s\n' "${window_ratio[@]}" | sort -g | tail -1))"
echo "  qvn extract with every name / qvn extract: $(printf '%s\n' "${cli_ratio[@]}" | median) ($(printf '%s\n' "${cli_ratio[@]}" | sort -g | head -1)-$(printf '%s\n' "${cli_ratio[@]}" | sort -g | tail -1))"
