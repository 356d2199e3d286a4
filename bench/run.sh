#!/usr/bin/env bash
# Benchmarks qvn against tar with gzip, pigz, libdeflate-gzip, zstd and
# igzip on the corpora of bench/make_corpus.py, and against the machine's own
# limits on each path (bench/limits.cpp: reading or writing the same files,
# compressing or inflating the same bytes in memory); gives how packing
# scales with -T, extraction's cost per file at 100,000 and 1,000,000 files,
# the archive sizes of every level, and qvn's peak memory on a large file,
# on an archive that declares a huge one and on one of millions of refused
# records.
#
#   bash bench/run.sh [--quick] [--pairs N] [--out FILE] [--corpus DIR] [--work DIR]
#
# Every comparison is a ratio of wall times, qvn's over its peer's, from at
# least N pairs of runs (3 by default; more, up to 3 N, while the pairs so
# far took under 20 s) interleaved in this one invocation, the order
# alternating from pair to pair; the report gives the median, the range and
# the number of pairs. Absolute times are not reported: on a shared machine
# only a ratio of runs made side by side means something.
#
#   --quick    small corpora (16 MiB of text, 5,000 tiny files, 64 MiB of
#              large files, a 256 MiB memory file), one pair; the report
#              goes to standard output only
#   --pairs N  the least number of pairs per comparison
#   --out FILE where the report goes besides standard output (default:
#              bench/RESULTS.md for a full run, nothing for --quick)
#   --corpus DIR, --work DIR
#              the corpora (built when missing or built otherwise) and the
#              folder that holds the run's scratch folder; default
#              build/bench/corpus[-quick] and build/bench/work. The scratch
#              folder needs room for twice the memory file and the bomb
#              (about 11 GiB on a full run).
# shellcheck disable=SC2317  # the steps compared are called by name
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

# The whole run is in functions, called from the last lines: an edit of this
# file while it runs cannot change what runs.

# ---------------------------------------------------------------- timing

# timed STEP: runs the function STEP and sets `elapsed` to its wall time in seconds.
timed() {
  local start=$EPOCHREALTIME
  "$1"
  elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }')
}

# settle [STEP]: what every timed run of STEP starts from, untimed: an empty
# extraction folder, no archive of its own left by a previous run, the
# previous run's writes on disk.
settle() {
  rm -rf "$work/x"
  mkdir "$work/x"
  if [ $# -gt 0 ] && [ -n "${archive_of[$1]:-}" ]; then rm -f "$work/${archive_of[$1]}"; fi
  sync
}

# time_step STEP: sets `elapsed` to STEP's wall time or, for a limit_ step,
# to the seconds it prints (qvn_limits times only the work itself, not the
# loading of its input).
time_step() {
  if [[ $1 == limit_* ]]; then elapsed=$("$1"); else timed "$1"; fi
}

# compare QVN_STEP PEER_STEP: runs the pairs, alternating which goes first,
# and prints "MEDIAN MIN MAX PAIRS" of the ratios qvn / peer.
compare() {
  local i qvn_time peer_time spent=0 ratios=()
  for ((i = 0; i < pairs || (i < most_pairs && spent < 20); i++)); do
    if ((i % 2 == 0)); then
      settle "$1"; time_step "$1"; qvn_time=$elapsed
      settle "$2"; time_step "$2"; peer_time=$elapsed
    else
      settle "$2"; time_step "$2"; peer_time=$elapsed
      settle "$1"; time_step "$1"; qvn_time=$elapsed
    fi
    ratios+=("$(awk -v a="$qvn_time" -v b="$peer_time" 'BEGIN { printf "%.4f", a / b }')")
    spent=$(awk -v s="$spent" -v a="$qvn_time" -v b="$peer_time" 'BEGIN { printf "%d", s + a + b }')
  done
  printf '%s\n' "${ratios[@]}" | sort -g | awk '
    { r[NR] = $1 }
    END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2; printf "%.2f %.2f %.2f %d\n", m, r[1], r[NR], NR }'
}

# The steps compared, on the corpus folder $source (parent $parent, name $name);
# compare calls them by name. The extractions read the archives of the packs.
declare -A archive_of=([pack_qvn_one]=one.qvn [pack_qvn_all]=all.qvn [pack_qvn_fast]=fast.qvn [pack_gzip]=gzip.tar.gz
                      [pack_pigz]=pigz.tar.gz [pack_libdeflate]=libdeflate.tar.gz [pack_zstd]=zstd.tar.zst
                      [pack_threads_a]=threads_a.qvn [pack_threads_b]=threads_b.qvn)
pack_qvn_one() { "$qvn" pack -q -T 1 "$work/one.qvn" "$source"; }
pack_qvn_all() { "$qvn" pack -q "$work/all.qvn" "$source"; }
pack_qvn_fast() { "$qvn" pack -q --fast "$work/fast.qvn" "$source"; }
pack_gzip() { tar -cf - -C "$parent" "$name" | gzip -6 >"$work/gzip.tar.gz"; }
pack_pigz() { tar -cf - -C "$parent" "$name" | pigz -6 >"$work/pigz.tar.gz"; }
pack_libdeflate() { tar -cf - -C "$parent" "$name" | libdeflate-gzip -6 -c >"$work/libdeflate.tar.gz"; }
pack_zstd() { tar -I 'zstd -T0 -3' -cf "$work/zstd.tar.zst" -C "$parent" "$name"; }
extract_qvn() { "$qvn" extract -q "$work/all.qvn" -C "$work/x"; }
extract_gzip() { gzip -dc "$work/gzip.tar.gz" | tar -xf - -C "$work/x"; }
extract_pigz() { pigz -dc "$work/pigz.tar.gz" | tar -xf - -C "$work/x"; }
extract_igzip() { igzip -dc "$work/gzip.tar.gz" | tar -xf - -C "$work/x"; }
# -T $threads_a and -T $threads_b, for the scaling table.
pack_threads_a() { "$qvn" pack -q -T "$threads_a" "$work/threads_a.qvn" "$source"; }
pack_threads_b() { "$qvn" pack -q -T "$threads_b" "$work/threads_b.qvn" "$source"; }
# The record streams of $few_files and ten times as many tiny files, 2,000 a folder.
extract_files_few() { "$qvn" extract -q "$work/files_few.qvn" -C "$work/x"; }
extract_files_many() { "$qvn" extract -q "$work/files_many.qvn" -C "$work/x"; }
# The machine's limits, each printing the seconds of its work alone.
limit_read_all() { "$limits" read "$source" "$(nproc)"; }
limit_write_all() { "$limits" write "$source" "$work/x" "$(nproc)"; }
limit_write_four() { "$limits" write "$source" "$work/x" 4; }
limit_compress_all() { "$limits" compress "$source" "$(nproc)"; }
limit_inflate_one() { "$limits" inflate "$work/all.qvn" 1; }
limit_inflate_all() { "$limits" inflate "$work/all.qvn" "$(nproc)"; }

# size_ratio_of A B: the size of archive A over that of archive B, in $work.
size_ratio_of() { awk -v a="$(stat -c %s "$work/$1")" -v b="$(stat -c %s "$work/$2")" 'BEGIN { printf "%.4f", a / b }'; }

# ---------------------------------------------------------------- memory

# peak_kib COMMAND...: runs COMMAND under GNU time and prints its peak
# resident memory in KiB; fails when COMMAND fails.
peak_kib() { peak_kib_exiting 0 "$@"; }

# peak_kib_exiting STATUS COMMAND...: the same for a COMMAND that must exit
# with STATUS; fails when it exits otherwise.
peak_kib_exiting() {
  local want=$1 status=0
  shift
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || status=$?
  [ "$status" = "$want" ] ||
    { echo "bench: $* exited with $status, not $want:" >&2; tail -n 20 "$work/err" >&2; return 1; }
  tail -n 1 "$work/time"
}

# le32 N: the four bytes of N, little-endian, as escapes for printf's %b.
le32() { printf '\\0%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

# memory_row WHAT KIB LIMIT_BYTES LIMIT_TEXT: one row of the memory table.
memory_row() {
  awk -v what="$1" -v kib="$2" -v limit="$3" -v text="$4" 'BEGIN {
    printf "| %s | %.1f MiB | %s %s |\n", what, kib / 1024, text, kib * 1024 <= limit ? "✓" : "✗" }'
}

# ---------------------------------------------------------------- the report

# cell KEY: "MEDIAN (MIN–MAX; PAIRS)" of one comparison; the median alone for one pair.
cell() {
  read -r m lo hi n <<<"${result[$1]}"
  if [ "$n" = 1 ]; then echo "$m"; else echo "$m ($lo–$hi; $n)"; fi
}
# goal KEY LIMIT: the goal, marked met or not by the median.
goal() { read -r m _ <<<"${result[$1]}"; awk -v m="$m" -v g="$2" 'BEGIN { printf "≤ %.2f %s", g, m <= g ? "✓" : "✗" }'; }
# row LABEL KIND SRC_GOAL TINY_GOAL BIG_GOAL ("" for no goal)
row() {
  local label=$1 kind=$2 line g
  shift 2
  line="| $label |"
  for name in "${corpora[@]}"; do
    g=$1
    shift
    line+=" $(cell "$name,$kind") | $([ -n "$g" ] && goal "$name,$kind" "$g" || echo "—") |"
  done
  echo "$line"
}
# manifest_line KEY: the text after "KEY: " in the corpus manifest.
manifest_line() { sed -n "s/^$1: //p" "$corpus/MANIFEST.txt"; }
# version COMMAND...: the first line COMMAND prints.
version() { "$@" 2>&1 | head -n 1; }

# ---------------------------------------------------------------- the phases

# parse_options ARG...: sets the run's settings from the command line.
parse_options() {
  quick=0 pairs="" out="" corpus="" work=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=1 ;;
      --pairs) pairs=${2:?--pairs needs a number}; shift ;;
      --out) out=${2:?--out needs a file}; shift ;;
      --corpus) corpus=${2:?--corpus needs a folder}; shift ;;
      --work) work=${2:?--work needs a folder}; shift ;;
      -h | --help) awk 'NR > 1 && /^# shellcheck/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
      *) echo "bench: unknown option '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
  done
  if [ "$quick" = 1 ]; then
    corpus_args=(--src-mib 16 --tiny-files 5000 --big-mib 64 --memory-mib 256)
    bomb_bytes=$((256 << 20)) refused_records=1000000
    : "${pairs:=1}" "${corpus:=$repo/build/bench/corpus-quick}"
  else
    corpus_args=()
    bomb_bytes=$((0xFFFFFFFF)) refused_records=10000000
    : "${pairs:=3}" "${corpus:=$repo/build/bench/corpus}" "${out:=$repo/bench/RESULTS.md}"
  fi
  : "${work:=$repo/build/bench/work}"
  case "$pairs" in '' | *[!0-9]* | 0) echo "bench: --pairs needs a positive number" >&2; exit 2 ;; esac
  most_pairs=$((quick ? pairs : 3 * pairs))
}

# build_qvn TREE: builds qvn from the source tree TREE with its preset bench
# (the log in TREE/build/bench/build.log, shown when the build fails) and
# prints the program's path; exits when the build fails.
build_qvn() {
  local tree=$1
  echo "bench: building qvn (preset bench) in $tree" >&2
  mkdir -p "$tree/build/bench"
  (cd "$tree" && cmake --preset bench >/dev/null &&
    cmake --build --preset bench --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target qvn) \
    >"$tree/build/bench/build.log" 2>&1 || { cat "$tree/build/bench/build.log" >&2; exit 1; }
  echo "$tree/build/bench/qvn/cli/qvn"
}

# prepare: the tools, qvn, the corpora and an empty work folder.
prepare() {
  "$repo/scripts/setup.sh" --bench
  qvn=$(build_qvn "$repo")
  (cd "$repo" && cmake --build --preset bench --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target qvn_limits) \
    >>"$repo/build/bench/build.log" 2>&1 || { cat "$repo/build/bench/build.log" >&2; exit 1; }
  limits=$repo/build/bench/qvn/bench/qvn_limits
  python3 "$repo/bench/make_corpus.py" "$corpus" "${corpus_args[@]}"

  mkdir -p "$work"
  work=$(mktemp -d "$(cd "$work" && pwd)/run.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  report=$work/report.md
}

# measure_times: every comparison on every corpus, into `result` and `size_ratio`.
measure_times() {
  declare -gA result size_ratio
  corpora=(src tiny big)
  peers=(gzip pigz)
  command -v igzip >/dev/null && peers+=(igzip)
  levels=(0 1 2 3 4 5 6 7 8 9)

  for name in "${corpora[@]}"; do
    parent=$corpus
    source=$corpus/$name
    echo "bench: $name" >&2
    find "$source" -type f -exec cat {} + >/dev/null  # into the page cache
    result[$name,pack1]=$(compare pack_qvn_one pack_gzip)
    result[$name,pack]=$(compare pack_qvn_all pack_pigz)
    result[$name,pack1_libdeflate]=$(compare pack_qvn_one pack_libdeflate)
    result[$name,pack_fast]=$(compare pack_qvn_fast pack_pigz)
    result[$name,pack_zstd]=$(compare pack_qvn_all pack_zstd)
    result[$name,limit_compress]=$(compare pack_qvn_all limit_compress_all)
    result[$name,limit_read]=$(compare pack_qvn_all limit_read_all)
    for peer in "${peers[@]}"; do
      result[$name,extract_$peer]=$(compare extract_qvn "extract_$peer")
    done
    result[$name,limit_write_all]=$(compare extract_qvn limit_write_all)
    result[$name,limit_write_four]=$(compare extract_qvn limit_write_four)
    result[$name,limit_inflate_one]=$(compare extract_qvn limit_inflate_one)
    result[$name,limit_inflate_all]=$(compare extract_qvn limit_inflate_all)
    settle
    extract_qvn
    diff -r "$source" "$work/x/$name" >/dev/null || { echo "bench: qvn's round trip of $name differs" >&2; exit 1; }
    size_ratio[$name,gzip]=$(size_ratio_of one.qvn gzip.tar.gz)
    size_ratio[$name,pigz]=$(size_ratio_of all.qvn pigz.tar.gz)
    size_ratio[$name,threads]=$(size_ratio_of all.qvn one.qvn)
    size_ratio[$name,libdeflate]=$(size_ratio_of all.qvn libdeflate.tar.gz)
    size_ratio[$name,zstd]=$(size_ratio_of all.qvn zstd.tar.zst)
    # Untimed: every level's archive over pigz -6's.
    for level in "${levels[@]}"; do
      "$qvn" pack -q "-$level" "$work/level.qvn" "$source"
      size_ratio[$name,level$level]=$(size_ratio_of level.qvn pigz.tar.gz)
      rm -f "$work/level.qvn"
    done
    rm -rf "$work/x" "$work"/*.qvn "$work"/*.tar.gz
  done
}

# measure_scaling: qvn pack -T N on big over -T 1, for N of 2, 4, 8, 15 and
# the processor count, and -T (processors) over -T (half of them), into `result`.
measure_scaling() {
  echo "bench: scaling" >&2
  parent=$corpus source=$corpus/big name=big
  local n
  processors=$(nproc)
  thread_counts=(2 4 8 15)
  case " ${thread_counts[*]} " in *" $processors "*) ;; *) thread_counts+=("$processors") ;; esac
  for n in "${thread_counts[@]}"; do
    threads_a=$n threads_b=1
    result[scale,$n]=$(compare pack_threads_a pack_threads_b)
  done
  threads_a=$processors threads_b=$((processors / 2))
  result[scale,half]=$(compare pack_threads_a pack_threads_b)
  rm -f "$work"/threads_*.qvn
}

# measure_many_files: extraction's cost per file at 1,000,000 files over
# that at 100,000 (tiny files, 2,000 a folder), and a pack of 1,000 tiny
# files against tar | pigz, into `result`.
measure_many_files() {
  echo "bench: many files" >&2
  few_files=$((quick ? 10000 : 100000))
  python3 - "$work" "$few_files" <<'PYTHON'
import struct, sys, zlib
work, few = sys.argv[1], int(sys.argv[2])
for count, label in ((few, "few"), (10 * few, "many")):
    out = zlib.compressobj(1, zlib.DEFLATED, 31)
    with open("%s/files_%s.qvn" % (work, label), "wb") as f:
        f.write(out.compress(b"d\x02m\0"))
        for folder in range(count // 2000):
            name = b"m\\d%03d" % folder
            f.write(out.compress(b"d" + bytes([len(name) + 1]) + name + b"\0"))
            records = []
            for i in range(2000):
                file_name = name + b"\\f%04d" % i
                data = bytes((folder * 31 + i * 7 + k) % 251 for k in range((folder + i) % 48))
                records.append(b"f" + bytes([len(file_name) + 1]) + file_name + b"\0" + struct.pack("<I", len(data)) + data)
            f.write(out.compress(b"".join(records)))
        f.write(out.compress(b"e") + out.flush())
PYTHON
  result[files,million]=$(compare extract_files_many extract_files_few)
  rm -rf "$work/x" "$work"/files_*.qvn
  # The first 1,000 files of tiny, in their folders.
  mkdir "$work/small"
  (cd "$corpus" && find tiny -type f | sort | awk 'NR <= 1000' | tar -cf - -T - | tar -xf - -C "$work/small")
  parent=$work/small source=$work/small/tiny name=tiny
  result[small,pack]=$(compare pack_qvn_all pack_pigz)
  rm -rf "$work/small" "$work"/*.qvn "$work"/*.tar.gz
}

# measure_memory: qvn's peak memory on the large file and the bomb, into `memory_rows`.
measure_memory() {
  echo "bench: memory" >&2
  sixteen_mb=16000000 sixty_four_mib=$((64 << 20))
  large=$corpus/memory/mixed.dat
  large_mib=$(($(stat -c %s "$large") >> 20))
  memory_rows=()
  kib=$(peak_kib "$qvn" pack -q -T 1 "$work/one.qvn" "$large")
  memory_rows+=("$(memory_row "\`qvn pack -T 1\`, one $large_mib MiB file of mixed data" "$kib" $sixteen_mb "≤ 16 MB")")
  rm -f "$work/one.qvn"
  kib=$(peak_kib "$qvn" pack -q "$work/all.qvn" "$large")
  memory_rows+=("$(memory_row "\`qvn pack\` ($(nproc) processors), the same file" "$kib" $sixty_four_mib "≤ 64 MiB")")
  # Past 15 threads each thread has a block of its own: about 2.3 MiB a thread.
  kib=$(peak_kib "$qvn" pack -q -T 64 "$work/all.qvn" "$large")
  memory_rows+=("$(memory_row "\`qvn pack -T 64\`, the same file" "$kib" $((192 << 20)) "≤ 192 MiB")")
  kib=$(peak_kib "$qvn" pack -q -T 256 "$work/all.qvn" "$large")
  memory_rows+=("$(memory_row "\`qvn pack -T 256\`, the same file" "$kib" $((640 << 20)) "≤ 640 MiB")")
  settle
  kib=$(peak_kib "$qvn" extract -q "$work/all.qvn" -C "$work/x")
  cmp -s "$large" "$work/x/mixed.dat" || { echo "bench: qvn's round trip of the memory file differs" >&2; exit 1; }
  memory_rows+=("$(memory_row "\`qvn extract\` of that archive" "$kib" $sixty_four_mib "≤ 64 MiB")")
  rm -rf "$work/x" "$work/all.qvn"

  # The bomb: a few MiB of archive declaring one file of zeros as large as a record allows.
  { printf '%b' "f\\0005bomb\\0000$(le32 $bomb_bytes)"; head -c $bomb_bytes /dev/zero; printf e; } | pigz -6 >"$work/bomb.qvn"
  bomb_archive_mib=$(awk -v b="$(stat -c %s "$work/bomb.qvn")" 'BEGIN { printf "%.1f", b / 1048576 }')
  settle
  kib=$(peak_kib "$qvn" extract -q "$work/bomb.qvn" -C "$work/x")
  [ "$(stat -c %s "$work/x/bomb")" = $bomb_bytes ] || { echo "bench: the bomb's file was not extracted whole" >&2; exit 1; }
  memory_rows+=("$(memory_row "\`qvn extract\` of a $bomb_archive_mib MiB archive declaring a file of $((bomb_bytes >> 20)) MiB of zeros" "$kib" $sixty_four_mib "≤ 64 MiB")")
  rm -rf "$work/x" "$work/bomb.qvn"

  # Records whose names are all refused (absolute): every one is a problem
  # reported as it comes, and the run keeps only counts and a few of them.
  python3 -c '
import gzip, sys
count = int(sys.argv[1])
with gzip.open(sys.argv[2], "wb", compresslevel=6) as out:
    for start in range(0, count, 100000):
        names = (b"/r%d" % i for i in range(start, min(count, start + 100000)))
        out.write(b"".join(b"d" + bytes([len(n) + 1]) + n + b"\0" for n in names))
    out.write(b"e")
' "$refused_records" "$work/refused.qvn"
  settle
  kib=$(peak_kib_exiting 1 "$qvn" extract -q "$work/refused.qvn" -C "$work/x")
  [ "$(grep -c 'refused: absolute name' "$work/err")" = "$refused_records" ] ||
    { echo "bench: not every refused record was reported" >&2; exit 1; }
  memory_rows+=("$(memory_row "\`qvn extract\` of $refused_records records whose names are refused" "$kib" $sixty_four_mib "≤ 64 MiB")")
  rm -rf "$work/x" "$work/refused.qvn"
}

# write_report: the report in Markdown, on standard output and in $out.
write_report() {
  {
    echo "# QVN Builder benchmarks"
    echo
    echo "$started, commit $commit, $(nproc) processors, load average $load_at_start at the start;" \
         "$([ "$quick" = 1 ] && echo "quick" || echo "full") run."
    echo "$(version gzip --version), $(version pigz --version), libdeflate-gzip $(version libdeflate-gzip -V | awk '{ print $NF }'), zstd $(zstd --version | grep -o 'v[0-9.]*' | head -n 1), $(command -v igzip >/dev/null && version igzip --version || echo "no igzip"), $(version tar --version)."
    echo
    echo "Each figure is a ratio of wall times, qvn's over its peer's (lower is better; below 1"
    echo "qvn is faster), from pairs of runs interleaved in this one invocation, the order"
    echo "alternating from pair to pair: the median, and in parentheses the range and the number"
    echo "of pairs ($([ "$most_pairs" = "$pairs" ] && echo "$pairs" || echo "at least $pairs; up to $most_pairs while the pairs took under 20 s")). Each run starts"
    echo "from a warm page cache, an empty extraction folder and a \`sync\`. qvn is the Release"
    echo "build of the CMake preset \`bench\`; \`tar -x\` runs as $([ "$(id -u)" = 0 ] && echo "root (so it also restores owners)" || echo "an ordinary user")."
    echo
    echo "## Time"
    echo
    echo "| time ratio | src | goal | tiny | goal | big | goal |"
    echo "|---|---|---|---|---|---|---|"
    row "\`qvn pack -T 1\` / \`tar -c \\| gzip -6\`" pack1 0.60 0.60 0.60
    row "\`qvn pack -T 1\` / \`tar -c \\| libdeflate-gzip -6\`" pack1_libdeflate "" "" ""
    row "\`qvn pack\` / \`tar -c \\| pigz -6\`" pack 0.60 0.30 0.60
    row "\`qvn pack --fast\` / \`tar -c \\| pigz -6\`" pack_fast 0.35 "" 0.35
    row "\`qvn pack\` / \`tar -I 'zstd -T0 -3' -c\`" pack_zstd "" "" ""
    row "\`qvn extract\` / \`gzip -dc \\| tar -x\`" extract_gzip 0.20 0.50 0.15
    row "\`qvn extract\` / \`pigz -dc \\| tar -x\`" extract_pigz 0.25 0.67 0.25
    if [ -n "${result[src,extract_igzip]:-}" ]; then
      row "\`qvn extract\` / \`igzip -dc \\| tar -x\`" extract_igzip "" "" ""
    fi
    echo
    echo "## Against the machine's limits"
    echo
    echo "Each limit is the one thing a path cannot do without, measured by \`bench/limits.cpp\`"
    echo "(preset \`bench\`, target \`qvn_limits\`) on the same corpus in the same pairs: its"
    echo "input set up untimed (files loaded into memory, an archive read in), only the work"
    echo "timed. $(nproc) threads is all of them."
    echo
    echo "| time ratio, qvn / its limit | src | goal | tiny | goal | big | goal |"
    echo "|---|---|---|---|---|---|---|"
    row "\`qvn pack\` / libdeflate -6 in memory, 1 MiB blocks, $(nproc) threads" limit_compress 1.40 "" 1.20
    row "\`qvn pack\` / reading every file once, $(nproc) threads" limit_read "" "" ""
    row "\`qvn extract\` / writing the same files from memory, $(nproc) threads" limit_write_all "" "" 2.00
    row "\`qvn extract\` / writing the same files from memory, 4 threads" limit_write_four "" "" ""
    row "\`qvn extract\` / ISA-L inflating the archive in memory, 1 thread" limit_inflate_one "" "" ""
    row "\`qvn extract\` / ISA-L inflating its blocks in memory, $(nproc) threads" limit_inflate_all "" "" ""
    echo
    echo "## Packing with more threads (big)"
    echo
    echo "| time ratio | median (range; pairs) | goal |"
    echo "|---|---|---|"
    for n in "${thread_counts[@]}"; do
      echo "| \`qvn pack -T $n\` / \`qvn pack -T 1\` | $(cell "scale,$n") | — |"
    done
    echo "| \`qvn pack -T $processors\` / \`qvn pack -T $((processors / 2))\` | $(cell scale,half) | $(goal scale,half 0.60) |"
    echo
    echo "## Many files"
    echo
    echo "| ratio | median (range; pairs) | goal |"
    echo "|---|---|---|"
    read -r m lo hi n <<<"${result[files,million]}"
    per_file=$(awk -v m="$m" -v lo="$lo" -v hi="$hi" -v n="$n" 'BEGIN { printf "%.2f %.2f %.2f %d", m / 10, lo / 10, hi / 10, n }')
    result[files,per_file]=$per_file
    echo "| \`qvn extract\` per file, $((10 * few_files)) tiny files / $few_files (2,000 a folder) | $(cell files,per_file) | $(goal files,per_file 1.20) |"
    echo "| \`qvn pack\` of 1,000 tiny files / \`tar -c \\| pigz -6\` | $(cell small,pack) | $(goal small,pack 1.00) |"
    echo
    echo "## Memory"
    echo
    echo "| peak resident memory (GNU time) | measured | goal |"
    echo "|---|---|---|"
    printf '%s\n' "${memory_rows[@]}"
    echo
    echo "## Archive size"
    echo
    echo "| size ratio | src | tiny | big |"
    echo "|---|---|---|---|"
    for kind in "gzip:\`qvn pack -T 1\` / \`tar -c \\| gzip -6\`" "pigz:\`qvn pack\` / \`tar -c \\| pigz -6\` (goal ≤ 1.00)" \
                "threads:\`qvn pack\` / \`qvn pack -T 1\`" "libdeflate:\`qvn pack\` / \`tar -c \\| libdeflate-gzip -6\`" \
                "zstd:\`qvn pack\` / \`tar -I 'zstd -T0 -3' -c\`"; do
      echo "| ${kind#*:} | ${size_ratio[src,${kind%%:*}]} | ${size_ratio[tiny,${kind%%:*}]} | ${size_ratio[big,${kind%%:*}]} |"
    done
    for level in "${levels[@]}"; do
      echo "| \`qvn pack -$level\` / \`tar -c \\| pigz -6\` | ${size_ratio[src,level$level]} | ${size_ratio[tiny,level$level]} | ${size_ratio[big,level$level]} |"
    done
    echo
    echo "## Corpora"
    echo
    echo "Built by \`bench/make_corpus.py\` ($(manifest_line parameters)):"
    echo
    for name in src tiny big memory; do echo "- $name: $(manifest_line "$name")"; done
  } >"$report"

  publish_report "$report"
}

# begin_run: what a report's first lines tell, taken before anything runs:
# the load and the time at the start, the repository and its commit.
begin_run() {
  load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
  started=$(date -u '+%Y-%m-%d %H:%M UTC')
  repo=$(cd "$(dirname "$0")/.." && pwd)
  commit=$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)
}

# publish_report FILE: shows the report, and copies it to --out's file
# when one was given.
publish_report() {
  cat "$1"
  if [ -n "$out" ]; then
    cp "$1" "$out"
    echo "bench: report written to $out" >&2
  fi
}

main() {
  begin_run
  parse_options "$@"
  prepare
  measure_times
  measure_scaling
  measure_many_files
  measure_memory
  write_report
}

# Run, not sourced: bench/against.sh sources this file for its steps.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; exit; fi
