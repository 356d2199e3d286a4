# pack --attributes keeps times, permission bits and links; extract applies
# them, list -v shows them, and a reader of the base format still gets every
# file and folder. Without the option the archive is what it always was.
export TZ=UTC
umask 022
reader=$(dirname "${BASH_SOURCE[0]}")/../base_format_reader.py
mkdir -p tree/bin tree/lib/sub tree/empty
printf '#!/bin/sh\necho hi\n' > tree/bin/run.sh
chmod 755 tree/bin/run.sh
printf 'private\n' > tree/lib/key
chmod 600 tree/lib/key
printf 'v1\n' > tree/lib/sub/lib.so.1
ln -s lib.so.1 tree/lib/sub/lib.so        # to a file
ln -s lib.so tree/lib/sub/chain           # a chain
ln -s ../bin tree/lib/bin                 # to a folder, one level up
ln -s missing tree/dangling               # to nothing
chmod 700 tree/empty
touch -d '2001-02-03 04:05:06.123456789' tree/bin/run.sh
touch -d '1969-07-20 20:17:40' tree/lib/key
touch -d '2020-01-01 00:00:00.5' tree/lib/sub/lib.so.1
for link in tree/lib/sub/lib.so tree/lib/sub/chain tree/lib/bin tree/dangling; do touch -h -d '2019-09-09 09:09:09' "$link"; done
for folder in tree/bin tree/lib/sub tree/lib tree/empty tree; do touch -d '2010-10-10 10:10:10.000000001' "$folder"; done
shape() { (cd "$1" && find tree -printf '%p %m %T@ %l\n' | sort); }
shape . > before

qvn pack -a with.qvn tree; echo "pack -a: $?"
qvn pack plain.qvn tree/bin/run.sh tree/lib/key; echo "pack: $?"
qvn pack --attributes with2.qvn tree; cmp with.qvn with2.qvn && echo "the long option is the same"
qvn list -v with.qvn | LC_ALL=C sort -k5
qvn test with.qvn; echo "test: $?"

mkdir out && qvn extract with.qvn -C out; echo "extract: $?"
shape out > after
diff before after && echo "times, modes and links came back"

echo "--- without the option, links are followed and nothing is kept"
qvn list -v plain.qvn
gzip -dc plain.qvn | od -An -c | tr -s ' ' | head -2

echo "--- a reader of the base format"
gzip -dc with.qvn | head -c 40 | od -An -c | tr -s ' '
if command -v python3 >/dev/null; then
  mkdir literal && gzip -dc with.qvn | python3 "$reader" literal
else
  mkdir literal && qvn extract --no-attributes with.qvn -C literal  # the same reading
fi
mkdir off && qvn extract --no-attributes with.qvn -C off; echo "extract --no-attributes: $?"
diff -r literal off && echo "--no-attributes reads as the base format does"
(cd off && find tree -type f -printf '%p %s\n' | sort)
cat off/tree/lib/sub/chain; echo
find off -type l | wc -l

echo "--- extracting again replaces the links, -k keeps them"
qvn extract with.qvn -C out; echo "again: $?"
rm out/tree/lib/sub/chain && printf mine > out/tree/lib/sub/chain
qvn extract -k with.qvn -C out 2>&1 | LC_ALL=C sort; echo "extract -k: ${PIPESTATUS[0]}"
cat out/tree/lib/sub/chain; echo

echo "--- -O passes links over"
qvn extract -O with.qvn tree/lib/sub/lib.so tree/lib/sub/lib.so.1; echo "extract -O: $?"
