# extract and list take members: stored names, patterns and folders; a
# member that matches nothing is named and the rest is still done; -O writes
# the chosen files' data to standard output and creates nothing.

# Writes archive $1 from records in this order: d:NAME, or f:NAME:DATA.
make_archive() {
  python3 - "$@" <<'PY'
import gzip, sys
stream = bytearray()
for spec in sys.argv[2:]:
    kind, name, *data = spec.split(':', 2)
    field = name.replace('/', '\\').encode() + b'\0'
    stream += kind.encode() + bytes([len(field)]) + field
    if kind == 'f':
        content = data[0].encode() if data else b''
        stream += len(content).to_bytes(4, 'little') + content
stream += b'e'
open(sys.argv[1], 'wb').write(gzip.compress(bytes(stream), mtime=0))
PY
}
make_archive a.qvn d:proj f:proj/README:readme d:proj/docs f:proj/docs/a.txt:A d:proj/docs/img \
  f:proj/docs/img/logo.png:PNG d:proj/docs/empty f:proj/b.txt:B d:other f:other/c.txt:C 'f:[odd].txt:odd'

echo "== list, patterns"
set -f  # the patterns are for qvn, not for this shell
for members in "proj/docs" "*.txt" "proj/?.txt" "[!p]*" "\\[odd].txt" "*/img/*" "proj/docs/img/ ./other" "PROJ"; do
  # shellcheck disable=SC2086
  echo "-- $members"; qvn list a.qvn $members; echo "status $?"
done
set +f
echo "-- list -v with a member"
qvn list -v a.qvn 'proj/docs/*.txt'; echo "status $?"

echo "== members that match nothing"
qvn list a.qvn nothing proj/b.txt 'x*' proj/docs/a; echo "list: $?"
qvn extract a.qvn -C out nothing '*.txt' proj/doc; echo "extract: $?"
(cd out && find . | sort)

echo "== folders on the way, and a folder member"
qvn extract -v a.qvn -C way proj/docs/img/logo.png proj/docs/empty; echo "extract: $?"
(cd way && find . | sort)
cat way/proj/docs/img/logo.png; echo
qvn extract -q a.qvn -C tree proj/docs/; echo "extract: $?"
(cd tree && find . | sort)

echo "== -O"
qvn extract -O a.qvn 'proj/*.txt' other; echo; echo "-O: $?"
qvn extract --to-stdout -v a.qvn proj/docs missing >data 2>names; echo "-O -v: $?"
cat data; echo; cat names
ls
head -c 200000 /dev/urandom > ./-random.bin
printf 'x' > small
qvn pack -q -- b.qvn small -random.bin
qvn extract -O b.qvn -- -random.bin > copy && cmp copy ./-random.bin && echo "-O: same bytes"
qvn extract -O b.qvn | cmp - <(cat small ./-random.bin) && echo "-O whole: same bytes"

echo "== hostile and cut archives"
make_archive evil.qvn d:ok f:../evil:EVIL f:ok/fine:fine
qvn extract evil.qvn -C e ../evil '*fine'; echo "refused member: $?"
(cd e && find . | sort)
qvn list evil.qvn ok; echo "list past a refused name: $?"
head -c 40 a.qvn > cut.qvn
qvn list cut.qvn other; echo "cut: $?"
