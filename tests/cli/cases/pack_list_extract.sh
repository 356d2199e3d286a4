# Relative items and trailing slashes; list, list -v and extract -C.
mkdir -p docs/img docs/empty
printf abc > docs/a.txt
: > docs/img/zero
printf note > note.txt
qvn pack a.qvn docs/ ./note.txt; echo "pack: $?"
qvn list a.qvn | sort; echo "list: $?"
qvn list -v a.qvn | grep -E 'a.txt|note|zero' | sort
mkdir out
qvn extract a.qvn -C out; echo "extract: $?"
(cd out && find . | sort)
cat out/docs/a.txt out/note.txt; echo
