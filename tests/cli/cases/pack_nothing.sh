# When no item gives a record (all missing, all excluded, none named) pack
# writes nothing, leaves an existing archive as it was, says so and exits 2.
mkdir d; printf x > d/f
printf 'old archive' > keep.qvn
qvn pack keep.qvn gone lost; echo "all missing: $?"
qvn pack keep.qvn d --exclude d; echo "all excluded: $?"
qvn pack -q keep.qvn gone; echo "quiet: $?"
cat keep.qvn; echo
qvn pack new.qvn gone; echo "new archive: $?"
qvn pack - gone > out; echo "to standard output: $?, $(wc -c < out) bytes"
ls
# One item that gives a record is enough, even an empty folder.
mkdir empty
qvn pack keep.qvn gone empty; echo "one item left: $?"
qvn list keep.qvn
