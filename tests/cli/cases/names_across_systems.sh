# Stored names that are not UTF-8 are read as Windows-1252, or the code page
# --name-code-page names; UTF-8 names as they are; the name test still holds.
printf 'f\x0aGr\xfc\xdfe.txt\x00\x01\x00\x00\x00xe' | gzip -n > western.qvn
qvn list western.qvn
mkdir w && qvn extract western.qvn -C w && ls w
printf 'd\x07\xcf\xf0\xe8\xe2\xe5\xf2\x00e' | gzip -n > cyrillic.qvn
qvn list cyrillic.qvn
qvn --name-code-page CP1251 list cyrillic.qvn
qvn --name-code-page NO-SUCH-PAGE list cyrillic.qvn; echo "unknown code page: $?"
# Shift-JIS: the second byte of 表 is 0x5C, which is no separator once read.
printf 'f\x07\x95\x5c.txt\x00\x01\x00\x00\x00ye' | gzip -n > japanese.qvn
mkdir j && qvn --name-code-page CP932 extract japanese.qvn -C j && ls j
# UTF-8 is UTF-8 whatever the code page; the name test holds after reading.
printf 'f\x0cGr\xc3\xbc\xc3\x9fe.txt\x00\x01\x00\x00\x00zf\x0b\xe9\\..\\x.txt\x00\x01\x00\x00\x00!e' | gzip -n > mixed.qvn
mkdir m && qvn --name-code-page CP1251 extract mixed.qvn -C m; echo "extract: $?"
ls m
