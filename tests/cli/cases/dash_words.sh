# A word that begins with '-' is an option or a usage error naming it, never
# the name of an archive or an item; after "--" every word is a name. A
# value an option takes may begin with '-'. Two levels in one word ("-10")
# are refused rather than read as the last of them.
mkdir proj; printf x > proj/f
for line in "pack -9x a.qvn proj" "pack -10 a.qvn proj" "pack -9v1 a.qvn proj" "pack a.qvn proj -x" "pack -- a.qvn" "list -9 a.qvn" \
  "extract -odd.qvn" "extract -C -- -odd.qvn" "test ---x"; do
  echo "qvn $line"
  # shellcheck disable=SC2086
  qvn $line; echo "exit $?"
done
ls
qvn pack -9 x.qvn proj; echo "pack -9: $?"
qvn pack -qT12 t.qvn proj; echo "pack -qT12: $?"
qvn pack -- -odd.qvn proj; echo "pack -- -odd.qvn: $?"
mkdir -- -- -dashed; printf y > -dashed/g
qvn pack x.qvn -- -dashed --; echo "pack x.qvn -- -dashed --: $?"
qvn list -- x.qvn
qvn list -- -odd.qvn
mkdir -- -out
qvn extract -C -out -- -odd.qvn; echo "extract -C -out -- -odd.qvn: $?"
find ./-out | sort
qvn test -q -- -odd.qvn; echo "test -- -odd.qvn: $?"
