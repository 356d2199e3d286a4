# "-" is standard output for pack and standard input for the others.
mkdir d; printf 'one' > d/f
qvn pack - d > piped.qvn; echo "pack to stdout: $?"
qvn test - < piped.qvn; echo "test stdin: $?"
qvn list - < piped.qvn
mkdir out
qvn pack - d | qvn extract - -C out; echo "extract stdin: $?"
cat out/d/f; echo
if command -v script >/dev/null; then
  script -qec "qvn pack - d" /dev/null | tr -d '\r'; echo "to a terminal: ${PIPESTATUS[0]}"
  script -qec "qvn list -" /dev/null | tr -d '\r'; echo "from a terminal: ${PIPESTATUS[0]}"
fi
qvn list piped.qvn > /dev/full; echo "list to a full device: $?"
