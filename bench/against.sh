#!/usr/bin/env bash
# Compares a whole extraction by this tree's qvn with one by the qvn of an
# earlier commit, on the src, tiny and big corpora of bench/make_corpus.py:
# both extract the same archive, packed once by this tree's qvn, and then
# the same record stream recompressed by pigz (an archive of another make).
#
#   bash bench/against.sh COMMIT [--pairs N] [--out FILE] [--corpus DIR] [--work DIR]
#
# COMMIT's tree is taken with `git archive` into a scratch folder outside
# the repository, built there with its preset bench and removed at the end.
# The figures are ratios of wall times, this tree's over COMMIT's, from
# paired runs made the way bench/run.sh makes them (its `compare`): at
# least N pairs (9 by default; more, up to 3 N, while the pairs so far took
# under 20 s), the order alternating from pair to pair.
#
#   --pairs N  the least number of pairs per corpus
#   --out FILE where the report goes besides standard output (default:
#              nothing)
#   --corpus DIR, --work DIR
#              the corpora (built when missing or built otherwise; the
#              memory corpus, unused here, is made 1 MiB) and the folder
#              that holds the run's scratch folder; default
#              build/bench/corpus-against and build/bench/work
# shellcheck disable=SC2317  # the steps compared are called by name
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
# shellcheck source=bench/run.sh
source "$(dirname "$0")/run.sh"

# The step compared with run.sh's extract_qvn: the earlier qvn on the same archive.
extract_earlier() { "$earlier_qvn" extract -q "$work/all.qvn" -C "$work/x"; }

# parse_against ARG...: sets the run's settings from the command line.
parse_against() {
  against="" pairs=9 out="" corpus="$repo/build/bench/corpus-against" work="$repo/build/bench/work"
  while [ $# -gt 0 ]; do
    case "$1" in
      --pairs) pairs=${2:?--pairs needs a number}; shift ;;
      --out) out=${2:?--out needs a file}; shift ;;
      --corpus) corpus=${2:?--corpus needs a folder}; shift ;;
      --work) work=${2:?--work needs a folder}; shift ;;
      -h | --help) awk 'NR > 1 && /^# shellcheck/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
      -*) echo "bench: unknown option '$1' (see --help)" >&2; exit 2 ;;
      *) [ -z "$against" ] || { echo "bench: one commit only (see --help)" >&2; exit 2; }; against=$1 ;;
    esac
    shift
  done
  [ -n "$against" ] || { echo "bench: which commit? (see --help)" >&2; exit 2; }
  case "$pairs" in '' | *[!0-9]* | 0) echo "bench: --pairs needs a positive number" >&2; exit 2 ;; esac
  most_pairs=$((3 * pairs))
  against_commit=$(git -C "$repo" rev-parse --short --verify "$against^{commit}") ||
    { echo "bench: $against is no commit" >&2; exit 2; }
}

# prepare_against: both programs, the corpora and an empty work folder;
# the earlier tree and its build live in the work folder.
prepare_against() {
  mkdir -p "$work"
  work=$(mktemp -d "$(cd "$work" && pwd)/against.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  qvn=$(build_qvn "$repo")
  mkdir "$work/earlier"
  git -C "$repo" archive "$against_commit" | tar -xf - -C "$work/earlier"
  earlier_qvn=$(build_qvn "$work/earlier")
  python3 "$repo/bench/make_corpus.py" "$corpus" --memory-mib 1
}

main_against() {
  begin_run
  parse_against "$@"
  prepare_against

  local name rows=()
  for name in src tiny big; do
    source=$corpus/$name
    echo "bench: $name" >&2
    find "$source" -type f -exec cat {} + >/dev/null  # into the page cache
    "$qvn" pack -q "$work/all.qvn" "$source"
    for step in extract_qvn extract_earlier; do
      settle
      "$step"
      diff -r "$source" "$work/x/$name" >/dev/null || { echo "bench: $step of $name differs from it" >&2; exit 1; }
    done
    read -r m lo hi n <<<"$(compare extract_qvn extract_earlier)"
    rows+=("| $name | $m | $lo–$hi | $n |")
    # The same record stream in a member of another producer's making.
    mv "$work/all.qvn" "$work/ours.qvn"
    gzip -dc "$work/ours.qvn" | pigz -6 >"$work/all.qvn"
    read -r m lo hi n <<<"$(compare extract_qvn extract_earlier)"
    rows+=("| $name, recompressed by \`pigz -6\` | $m | $lo–$hi | $n |")
    rm -rf "$work/x" "$work/all.qvn" "$work/ours.qvn"
  done

  {
    echo "# A whole extraction now and at $against_commit"
    echo
    echo "$started, commit $commit against $against_commit ($(git -C "$repo" log -1 --format=%s "$against_commit" | cut -c1-60)…),"
    echo "$(nproc) processors, load average $load_at_start at the start."
    echo
    echo "Each figure is a ratio of wall times of \`qvn extract -q ARCHIVE -C DIR\`, commit"
    echo "$commit's over $against_commit's (below 1 it got faster), both Release builds of the"
    echo "CMake preset \`bench\`, on one archive that $commit packed (and on its record stream"
    echo "recompressed by \`pigz -6\`, whose blocks reach back across their marks): pairs of runs interleaved in this"
    echo "one invocation, the order alternating from pair to pair, each from a warm page cache,"
    echo "an empty extraction folder and a \`sync\`."
    echo
    echo "| corpus | median | range | pairs |"
    echo "|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
    echo
    echo "Corpora built by \`bench/make_corpus.py\` ($(manifest_line parameters)):"
    echo
    for name in src tiny big; do echo "- $name: $(manifest_line "$name")"; done
  } >"$work/report.md"
  publish_report "$work/report.md"
}

main_against "$@"; exit
