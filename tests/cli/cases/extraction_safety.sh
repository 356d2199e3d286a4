# What extraction refuses: a symbolic link on a record's way, the archive
# being read, and with -k any existing file.
mkdir -p src/docs elsewhere
printf new > src/docs/a.txt
printf new > src/keep.txt
printf new > src/fresh.txt
(cd src && qvn pack ../a.qvn docs keep.txt fresh.txt); echo "pack: $?"

mkdir k
printf old > k/keep.txt
qvn extract -k a.qvn -C k; echo "extract -k: $?"
cat k/keep.txt k/fresh.txt; echo
mkdir k2
printf old > k2/keep.txt
qvn extract --keep-old-files a.qvn -C k2 >/dev/null 2>&1; echo "extract --keep-old-files: $?"
qvn extract a.qvn -C k; echo "extract: $?"
cat k/keep.txt k2/keep.txt; echo

mkdir l
ln -s ../elsewhere l/docs
qvn extract a.qvn -C l; echo "extract through a link: $?"
find elsewhere l | sort

mkdir self
printf data > self/self.qvn
(cd self && qvn pack ../self.qvn self.qvn)
mv self.qvn self/self.qvn
(cd self && qvn extract self.qvn; echo "extract over itself: $?"; qvn test -q self.qvn; echo "test: $?")
