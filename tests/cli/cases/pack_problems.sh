# Left-out items give exit 1 and one line each; an archive that cannot be
# created gives exit 2 and leaves nothing behind.
mkdir d; printf x > d/ok; ln -s nowhere d/dangling; mkfifo d/pipe
qvn pack a.qvn d missing 2> problems; echo "exit $?"
sort problems  # the listing order is the file system's
qvn list a.qvn
qvn pack no/such/dir/a.qvn d/ok; echo "exit $?"
printf old > keep.qvn
qvn pack -q q.qvn d/ok; echo "quiet: $?"
ls | grep -v problems
cat keep.qvn; echo
