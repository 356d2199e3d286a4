# Items that give the same stored name are all stored; pack warns once per
# name that extraction keeps the last one, and the exit status is that of
# the pack. Names below the items are not compared.
mkdir -p a b c/x.txt p/d q/d; printf A > a/x.txt; printf B > b/x.txt; printf C > c/x.txt/inner
printf 1 > p/d/f; printf 2 > q/d/f; printf 3 > q/d/only-q
qvn pack t.qvn a/x.txt b/x.txt a/x.txt p/d q/d; echo "pack: $?"
qvn list t.qvn
mkdir out; qvn extract t.qvn -C out; echo "extract: $?"
cat out/x.txt out/d/f; echo; ls out/d
qvn pack t.qvn a/x.txt missing/x.txt; echo "one of them missing: $?"
qvn pack -q t.qvn a/x.txt b/x.txt; echo "quiet: $?"
qvn pack t.qvn a b; echo "same names below the items: $?"
