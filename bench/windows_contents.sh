#!/usr/bin/env bash
# Times how long the Windows contents window takes to show an archive of
# RECORDS records (1,000 folders of files of a few bytes) under Wine, and
# reads its peak resident memory then, in pairs with the window opened on
# an archive of one record: the ratio of the times is what the records
# cost, with Wine's start-up in both. Prints the medians and the ratio.
#
#   scripts/with_wine.sh bash bench/windows_contents.sh build/windows [RECORDS] [PAIRS]
set -euo pipefail
build=$(realpath "$1") records=${2:-1000000} pairs=${3:-3}
exe=$build/shell/qvn-builder.exe probe=$build/tests/window_probe.exe
: "${DISPLAY:?run it through scripts/with_wine.sh}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

python3 - "$scratch/big.qvn" "$records" "$scratch/one.qvn" <<'PY'
import gzip, struct, sys
def record(tag, name, data=None):
    raw = name.encode() + b"\0"
    out = tag + bytes([len(raw)]) + raw
    return out if data is None else out + struct.pack("<I", len(data)) + data
with gzip.open(sys.argv[1], "wb", compresslevel=1) as out:
    count, folder = int(sys.argv[2]), 0
    while count > 0:
        out.write(record(b"d", "folder%04d" % folder))
        count -= 1
        for i in range(min(count, 999)):
            out.write(record(b"f", "folder%04d\\file%04d.txt" % (folder, i), b"data"))
        count -= min(count, 999)
        folder += 1
    out.write(b"e")
with gzip.open(sys.argv[3], "wb") as out:
    out.write(record(b"f", "a.txt", b"data") + b"e")
PY

# Opens the window on $1; prints the seconds until its counts line shows
# and the window process's peak resident KiB.
open_once() {
  local name caption start peak=0 pid
  name=$(basename "$1")
  caption="$name — QVN Builder"
  start=$(date +%s.%N)
  wine "$exe" "$(winepath -w "$1")" &
  while ! wine "$probe" text "$caption" 1101 2>/dev/null | grep -q "in all"; do sleep 0.05; done
  local shown
  shown=$(date +%s.%N)
  pid=$(pgrep -n -f "qvn-builder.exe.*$name" || true)
  [ -n "$pid" ] && peak=$(awk '/VmHWM/{print $2}' "/proc/$pid/status")
  wine "$probe" close "$caption"
  wait
  echo "$(echo "$shown - $start" | bc) $peak"
}

for _ in $(seq "$pairs"); do
  read -r big_s big_kib < <(open_once "$scratch/big.qvn")
  read -r one_s one_kib < <(open_once "$scratch/one.qvn")
  echo "$big_s $big_kib $one_s $one_kib"
done | sort -n | awk -v records="$records" '
  { big[NR] = $1; big_kib[NR] = $2; one[NR] = $3; one_kib[NR] = $4 }
  END {
    m = int((NR + 1) / 2)
    printf "%d records: shown after %.2f s at %.1f MiB peak resident; one record: %.2f s at %.1f MiB (median of %d pairs)\n",
      records, big[m], big_kib[m] / 1024, one[m], one_kib[m] / 1024, NR
  }'
