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
# Names across systems: the code page's name reads on Linux as UTF-8; with
# -a the name outside the code page is stored as UTF-8, marked, and comes
# back on Linux; a name packed on Linux (UTF-8) extracts as the same name.
linux_qvn=${LINUX_QVN:-$(dirname "$qvn")/../../dev/cli/qvn}
if [ -x "$linux_qvn" ]; then
  [ "$("$linux_qvn" list u.qvn)" = 'café.txt' ]
  wine "$qvn" pack -a ua.qvn u/
  [ "$("$linux_qvn" list ua.qvn | sort | tr '\n' ' ')" = 'u u/café.txt u/résumé-日本.txt ' ]
  mkdir ul && "$linux_qvn" extract ua.qvn -C ul && [ "$(cat 'ul/u/résumé-日本.txt')" = x ]
  mkdir -p g && printf 'z' > 'g/Grüße-日本.txt' && "$linux_qvn" pack g.qvn g
  mkdir gx && wine "$qvn" extract g.qvn -C gx && [ "$(cat 'gx/g/Grüße-日本.txt')" = z ]
fi
# pack -a keeps the times and makes a read-only file one without write bits;
# extract gives them back. Wine makes no symbolic links: each is refused
# with the reason, and the rest extracted.
mkdir -p t/sub
printf 'a' > t/a.txt
printf 'r' > t/ro.txt
chmod 444 t/ro.txt
touch -d '2001-02-03 04:05:06.1234567' t/a.txt
touch -d '1999-01-01 00:00:00' t/sub
wine "$qvn" pack -a t.qvn t/
[ "$(TZ=UTC wine "$qvn" list -v t.qvn | tr -d '\r' | grep -c ' 2001-02-03 04:05  t.a.txt$')" = 1 ]
wine "$qvn" list -v t.qvn | tr -d '\r' | grep -q '^-r--r--r-- .* t.ro.txt$'
mkdir tx
wine "$qvn" extract t.qvn -C tx
[ "$(stat -c '%Y %y' tx/t/a.txt)" = "$(stat -c '%Y %y' t/a.txt)" ]
[ "$(stat -c %Y tx/t/sub)" = "$(stat -c %Y t/sub)" ]
[ "$(stat -c %A tx/t/ro.txt)" = "-r--r--r--" ]
chmod 644 tx/t/ro.txt
printf 'aL,T1000000000.f\x05link\x00\x05\x00\x00\x00a.txtaT1.f\x02b\x00\x01\x00\x00\x00be' | gzip -n > link.qvn
mkdir lx
status=0
wine "$qvn" extract link.qvn -C lx 2> err.txt || status=$?
[ "$status" -eq 1 ]
grep -q '^qvn: link: cannot create symbolic link: ' err.txt
[ "$(cat lx/b)" = b ]
echo "qvn.exe round trip: ok"
