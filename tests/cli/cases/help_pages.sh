# The help pages: qvn's lists the commands and holds the exit statuses; each
# command's names its arguments and options without parser tags and shows
# one example. No line is wider than 80 columns.
qvn --help; echo "exit $?"
qvn extract --help; echo "exit $?"
for command in pack extract list test; do
  qvn "$command" --help > "$command.txt"; echo "$command --help: $?"
  echo "$command: $(grep -c '^example:$' "$command.txt") example, $(grep -ci 'exit status' "$command.txt") exit statuses"
done
qvn --help > qvn.txt
echo "qvn: $(grep -c '^exit status:$' qvn.txt) exit statuses"
grep -nE 'TEXT|REQUIRED|UINT' ./*.txt
awk 'length > 80 { print FILENAME ": " length ": " $0 }' ./*.txt
grep -n 'standard output' extract.txt list.txt test.txt
