#!/usr/bin/env bash
# Benchmarks qvn against Debian's tar with gzip and with pigz, in one run on
# the same corpora: wall time of packing and of extracting (best of a few
# warm runs), archive size, and peak memory. Then the memory bounds: packing
# a 3 GiB file, and extracting a tiny archive that declares a 4 GiB file.
#
#   bench/run.sh [CORPORA_DIR] [RUNS]
# CORPORA_DIR defaults to build/corpora, made with shared/bench/make_corpora.sh
# when missing. Prints a Markdown report on standard output.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
corpora=${1:-$repo/build/corpora}
runs=${2:-3}

"$repo/scripts/setup.sh" --bench
cmake --preset dev -S "$repo" >/dev/null
cmake --build --preset dev --target qvn >/dev/null
qvn=$repo/build/dev/cli/qvn

if [ ! -f "$corpora/MANIFEST.txt" ]; then
  make_corpora=$repo/../shared/bench/make_corpora.sh
  [ -f "$make_corpora" ] || { echo "bench: no corpora in $corpora and no $make_corpora" >&2; exit 2; }
  bash "$make_corpora" "$corpora" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qvn-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# best_of CMD...: the least wall time in seconds over $runs runs, and the
# largest peak resident set in KiB, as "SECONDS KIB".
best_of() {
  local best="" peak=0 t m
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
    read -r t m < <(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  echo "$best $peak"
}

row() {  # tool, corpus bytes, pack "s kib", extract "s kib", archive bytes
  local tool=$1 bytes=$2 archive=$5
  read -r ps pm <<<"$3"
  read -r es em <<<"$4"
  awk -v tool="$tool" -v b="$bytes" -v ps="$ps" -v pm="$pm" -v es="$es" -v em="$em" -v a="$archive" 'BEGIN{
    printf "| %s | %.2f s | %.0f MiB/s | %.2f s | %.0f MiB/s | %.1f%% | %.0f / %.0f MiB |\n",
      tool, ps, b/1048576/(ps>0?ps:0.01), es, b/1048576/(es>0?es:0.01), 100*a/b, pm/1024, em/1024 }'
}

echo "# QVN Builder benchmarks"
echo
echo "$(date -u +%Y-%m-%d), $(nproc) processors, $(free -g | awk '/Mem:/{print $2}') GiB; $(gzip --version | head -1), pigz $(pigz --version 2>&1 | awk '{print $2}'), $(tar --version | head -1)."
echo "Best of $runs warm runs. Ratio is archive size over corpus size; memory is peak resident, pack / extract."
for corpus in src big tiny; do
  dir=$corpora/$corpus
  [ -d "$dir" ] || continue
  bytes=$(du -sb --apparent-size "$dir" | cut -f1)
  files=$(find "$dir" -type f | wc -l)
  echo
  echo "## $corpus: $((bytes / 1048576)) MiB in $files files"
  echo
  echo "| tool | pack | pack rate | extract | extract rate | ratio | memory |"
  echo "|---|---|---|---|---|---|---|"
  cat $(find "$dir" -type f) >/dev/null 2>&1 || true

  p=$(best_of "$qvn" pack -q "$work/a.qvn" "$dir")
  mkdir -p "$work/x"
  e=$(best_of sh -c "rm -rf '$work/x' && mkdir '$work/x' && '$qvn' extract -q '$work/a.qvn' -C '$work/x'")
  diff -rq "$dir" "$work/x/$corpus" >/dev/null || { echo "bench: qvn round trip of $corpus differs" >&2; exit 1; }
  row "qvn (all cores)" "$bytes" "$p" "$e" "$(stat -c %s "$work/a.qvn")"

  p=$(best_of "$qvn" pack -q --threads 1 "$work/a1.qvn" "$dir")
  row "qvn --threads 1" "$bytes" "$p" "$e" "$(stat -c %s "$work/a1.qvn")"

  p=$(best_of sh -c "tar -cf - -C '$corpora' '$corpus' | gzip -6 > '$work/a.tgz'")
  e=$(best_of sh -c "rm -rf '$work/x' && mkdir '$work/x' && gzip -dc '$work/a.tgz' | tar -xf - -C '$work/x'")
  row "tar + gzip -6" "$bytes" "$p" "$e" "$(stat -c %s "$work/a.tgz")"

  p=$(best_of sh -c "tar -cf - -C '$corpora' '$corpus' | pigz -6 > '$work/a.tpz'")
  e=$(best_of sh -c "rm -rf '$work/x' && mkdir '$work/x' && pigz -dc '$work/a.tpz' | tar -xf - -C '$work/x'")
  row "tar + pigz -6" "$bytes" "$p" "$e" "$(stat -c %s "$work/a.tpz")"
  rm -rf "$work/x" "$work"/a*
done

echo
echo "## Memory bounds (target: under 64 MiB)"
echo
truncate -s 3G "$work/three-gib"
read -r t m <<<"$(runs=1 best_of "$qvn" pack -q "$work/big.qvn" "$work/three-gib")"
echo "- packing one 3 GiB file: peak $((m / 1024)) MiB, $t s"
rm -f "$work/three-gib"
mkdir -p "$work/x"
read -r t m <<<"$(runs=1 best_of "$qvn" extract -q "$work/big.qvn" -C "$work/x")"
echo "- extracting that archive: peak $((m / 1024)) MiB, $t s"
rm -rf "$work/x" "$work/big.qvn"
printf 'f\x02h\x00\xff\xff\xff\xff' | gzip -n > "$work/declares-4gib.qvn"
mkdir -p "$work/x"
/usr/bin/time -f "%e %M" -o "$work/time" "$qvn" extract -q "$work/declares-4gib.qvn" -C "$work/x" 2>/dev/null || true
# GNU time puts "Command exited with non-zero status" first; the figures are last.
read -r t m < <(tail -n 1 "$work/time")
echo "- extracting a 30-byte archive that declares a 4 GiB file: peak $((m / 1024)) MiB, $t s"
