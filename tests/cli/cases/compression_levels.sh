# Every level from -0 to -9 gives an archive that test and a whole
# extraction read back; --fast is -1, --best is -9, no level is -6, and the
# last level given counts. The header never changes with the level.
mkdir -p src/sub
seq 1 40000 > src/numbers.txt
head -c 300000 /dev/urandom > src/sub/random.bin
: > src/sub/empty
for level in 0 1 2 3 4 5 6 7 8 9; do
  qvn pack -"$level" "l$level.qvn" src || echo "pack -$level failed"
  qvn test -q "l$level.qvn" || echo "test -$level failed"
  rm -rf back; mkdir back
  qvn extract -q "l$level.qvn" -C back && diff -r src back/src && echo "-$level: same files back"
done
qvn pack --fast fast.qvn src && cmp fast.qvn l1.qvn && echo "--fast is -1"
qvn pack --best best.qvn src && cmp best.qvn l9.qvn && echo "--best is -9"
qvn pack plain.qvn src && cmp plain.qvn l6.qvn && echo "no level is -6"
qvn pack -9 -2 last.qvn src && cmp last.qvn l2.qvn && echo "-9 -2 is -2"
for level in 0 1 9; do od -An -tx1 -N10 "l$level.qvn"; done | sort -u
size() { wc -c < "$1"; }
[ "$(size l0.qvn)" -gt "$(size src/numbers.txt)" ] && [ "$(size l1.qvn)" -lt "$(size l0.qvn)" ] &&
  [ "$(size l9.qvn)" -lt "$(size l0.qvn)" ] && echo "-0 stores, -1 and -9 compress"
