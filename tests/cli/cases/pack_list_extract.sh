# Relative items and trailing slashes; list, list -v and extract -C; the
# same content comes back whatever the number of compressing threads.
mkdir -p docs/img docs/empty
printf abc > docs/a.txt
: > docs/img/zero
printf note > note.txt
qvn pack a.qvn docs/ ./note.txt; echo "pack: $?"
qvn list a.qvn | sort; echo "list: ${PIPESTATUS[0]}"
qvn list -v a.qvn | grep -E 'a.txt|note|zero' | sort; echo "list -v: ${PIPESTATUS[0]}"
mkdir out
qvn extract a.qvn -C out; echo "extract: $?"
(cd out && find . | sort)
cat out/docs/a.txt out/note.txt; echo
head -c 3000000 /dev/urandom > docs/random.bin
for threads in 1 3 256; do
  qvn pack -T "$threads" t.qvn docs note.txt; echo "pack -T $threads: $?"
  rm -rf back; mkdir back
  qvn extract t.qvn -C back && diff -r docs back/docs && echo "-T $threads: same content"
done
qvn pack --threads=2 t.qvn docs; echo "pack --threads=2: $?"
