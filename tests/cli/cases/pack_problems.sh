# Left-out items give exit 1 and one line each; an archive that cannot be
# created gives exit 2 and leaves nothing behind; a pack that fails half-way
# keeps the archive it would have replaced.
mkdir d; printf x > d/ok; ln -s nowhere d/dangling; mkfifo d/pipe
qvn pack a.qvn d missing 2> problems; echo "exit $?"
sort problems  # the listing order is the file system's
qvn list a.qvn
qvn pack no/such/dir/a.qvn d/ok; echo "exit $?"
qvn pack -q q.qvn d/ok; echo "quiet: $?"
# Writes past 16 KiB fail ("file too large for this process's limit"): the new archive cannot be
# completed, so keep.qvn must stay as it was and no temporary file remain.
printf old > keep.qvn
head -c 100000 /dev/urandom > big
(trap '' XFSZ; ulimit -f 16; qvn pack keep.qvn big); echo "cut short: $?"
ls | grep -v problems
cat keep.qvn; echo
