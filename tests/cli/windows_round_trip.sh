#!/usr/bin/env bash
# qvn.exe under Wine: a tree packed, tested, listed and extracted comes back
# the same, the archive is a gzip file, and the exit statuses hold.
#
#   windows_round_trip.sh QVN_EXE
set -euo pipefail
qvn=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir -p d/sub d/empty
printf 'hello' > d/a.txt
head -c 100000 /dev/urandom > d/sub/random.bin
: > d/sub/zero

wine "$qvn" pack a.qvn d/
gzip -t a.qvn
wine "$qvn" test -q a.qvn
[ "$(wine "$qvn" list a.qvn | tr -d '\r' | sort | tr '\n' ' ')" = 'd d\a.txt d\empty d\sub d\sub\random.bin d\sub\zero ' ]
mkdir x
wine "$qvn" extract a.qvn -C x
diff -r d x/d
# A link below the extraction folder is never followed (Wine shows a Linux
# link as a reparse point): its records are refused, the rest extracted.
mkdir y elsewhere
ln -s "$scratch/elsewhere" y/d
status=0
wine "$qvn" extract a.qvn -C y 2> err.txt || status=$?
[ "$status" -eq 1 ]
grep -qF 'qvn: d: a symbolic link stands at d' err.txt
[ -z "$(ls elsewhere)" ]
status=0
wine "$qvn" pack b.qvn missing 2>/dev/null || status=$?
[ "$status" -eq 1 ]
status=0
wine "$qvn" extract nothing.qvn 2>/dev/null || status=$?
[ "$status" -eq 2 ]
echo "qvn.exe round trip: ok"
