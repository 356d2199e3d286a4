# -v names each item as it is packed or extracted; -q prints nothing but errors.
mkdir -p d/sub; printf 1 > d/sub/f
qvn pack -v a.qvn d; echo "pack -v: $?"
qvn pack -q b.qvn d gone; echo "pack -q: $?"
mkdir x
qvn extract -v a.qvn -C x; echo "extract -v: $?"
qvn extract -q a.qvn -C x; echo "extract -q again: $?"
qvn test -v a.qvn; echo "test -v: $?"
qvn extract a.qvn -C nowhere; echo "extract into a missing folder: $?"
