# A limit on the size of the files qvn may write (ulimit -f, in KiB): the
# write that goes past it fails instead of ending qvn by SIGXFSZ, and what
# was half-written goes. pack leaves no temporary and the archive that stood
# there as it was; extract removes the file that did not fit and goes on.
mkdir -p src
head -c 300000 /dev/urandom > src/big
echo small > src/small
echo "old archive" > kept.qvn

echo "== pack"
(ulimit -f 64; qvn pack kept.qvn src); echo "pack: $?"
cat kept.qvn
ls -A

echo "== extract"
qvn pack whole.qvn src
mkdir out
(ulimit -f 64; qvn extract whole.qvn -C out); echo "extract: $?"
find out | sort
cat out/src/small
