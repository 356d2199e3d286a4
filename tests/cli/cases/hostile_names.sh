# Names that would leave the extraction folder are refused; the records
# after them are extracted.
printf 'd\x03ok\x00f\x08../evil\x00\x04\x00\x00\x00evilf\x06/abs1\x00\x00\x00\x00\x00d\x05C:\\x\x00f\x06after\x00\x02\x00\x00\x00hie' | gzip -n > evil.qvn
qvn test evil.qvn; echo "test: $?"
mkdir x
qvn extract evil.qvn -C x; echo "extract: $?"
find . | sort
# Control characters in names are shown escaped, never sent to the terminal.
printf 'f\x0bred\x1b[31mx\n\x00\x00\x00\x00\x00e' | gzip -n > escape.qvn
qvn list escape.qvn
mkdir y
qvn extract -v escape.qvn -C y; echo "extract: $?"
