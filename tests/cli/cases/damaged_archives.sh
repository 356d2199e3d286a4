# test says what is wrong and where; extract keeps what it could; neither
# writes anything it should not.
mkdir d; printf 'alpha beta gamma' > d/a
qvn pack good.qvn d
# The same stream as gzip compresses it: the offsets below do not depend on qvn's compressor.
zcat good.qvn | gzip -n > fixed.qvn
head -c 30 fixed.qvn > cut.qvn
qvn test cut.qvn; echo "cut: $?"
python3 -c "
import sys; b = bytearray(open('good.qvn','rb').read()); b[-8] ^= 1; open('crc.qvn','wb').write(b)"
qvn test crc.qvn; echo "crc: $?"
printf 'just some text\n' > text.qvn
qvn test text.qvn; echo "text: $?"
qvn extract text.qvn; echo "extract text: $?"
printf 'f\x02x\x00\xff\xff\xff\xff' | gzip -n > huge.qvn
qvn test huge.qvn; echo "huge: $?"
ls
qvn test good.qvn; echo "good: $?"
qvn test -q good.qvn; echo "good quiet: $?"
printf 'root:x:0:0:root:/root:/bin/sh\n' > passwd
cat fixed.qvn passwd > tail.qvn
qvn test tail.qvn; echo "tail: $?"
mkdir x; qvn extract tail.qvn -C x; echo "extract tail: $?"
cat x/d/a; echo
cat fixed.qvn fixed.qvn > twice.qvn
qvn list twice.qvn; echo "list twice: $?"
# Records after the end record, inside the same member, are no part of the archive either.
printf 'd\x02d\x00e\x66\x02z\x00\x00\x00\x00\x00' | gzip -n > after-end.qvn
qvn test after-end.qvn; echo "after end: $?"
