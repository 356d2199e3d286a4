#!/usr/bin/env bash
# qvn.exe under Wine: a tree packed, tested, listed and extracted comes back
# the same, the archive is a gzip file, the exit statuses hold, extraction
# places nothing through a link, on a device or over the archive it reads,
# and names pass in and out as Unicode while the archive holds code-page bytes.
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
# A stored name that Windows takes for a device is refused, not opened.
printf 'f\x04NUL\x00\x01\x00\x00\x00xe' | gzip -n > devname.qvn
mkdir n
status=0
wine "$qvn" extract devname.qvn -C n 2> err.txt || status=$?
[ "$status" -eq 1 ]
[ "$(tr -d '\r' < err.txt)" = 'qvn: NUL: cannot create file: something other than a file has that name' ]
[ -z "$(ls n)" ]
# An archive holding its own name, extracted beside itself, is not replaced
# (the identity of an open file: volume serial and file index).
mkdir s
printf 'f\x09self.qvn\x00\x01\x00\x00\x00xe' | gzip -n > s/self.qvn
cp s/self.qvn self-copy.qvn
status=0
wine "$qvn" extract s/self.qvn -C s 2> err.txt || status=$?
[ "$status" -eq 1 ]
[ "$(tr -d '\r' < err.txt)" = 'qvn: self.qvn: is the archive being read, not replaced' ]
cmp s/self.qvn self-copy.qvn
status=0
wine "$qvn" pack b.qvn missing 2> err.txt || status=$?
[ "$status" -eq 2 ]
[ "$(tr -d '\r' < err.txt)" = 'qvn: missing: file not found, left out
qvn: nothing to pack' ]
[ ! -e b.qvn ]
status=0
wine "$qvn" extract nothing.qvn 2>/dev/null || status=$?
[ "$status" -eq 2 ]

# Arguments arrive whole (wide command line) and messages leave as UTF-8:
# a name outside the code page is named as typed, with its reason.
mkdir u
printf 'x' > 'u/résumé-日本.txt'
printf 'y' > 'u/café.txt'
status=0
wine "$qvn" pack u.qvn 'u/résumé-日本.txt' u/café.txt 2> err.txt || status=$?
[ "$status" -eq 1 ]
[ "$(tr -d '\r' < err.txt)" = "qvn: u/résumé-日本.txt: name cannot be stored in this system's code page (ANSI), left out" ]
[ "$(wine "$qvn" list u.qvn | tr -d '\r')" = 'café.txt' ]
gzip -dc u.qvn | grep -q "caf$(printf '\351')\.txt"
echo "qvn.exe round trip: ok"
