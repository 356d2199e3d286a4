# On a terminal a job that takes more than a moment shows a progress line on
# standard error, redrawn in place and cleared at the end: a pack the bytes
# done of the total walked, its share and the time left; an extraction the
# share of the archive read and the time left. A reader that waits before
# it takes the output makes the job last past the estimate's quiet start; the figures are shown as N, P%
# and T. Never into a file, never with -q.
head -c 24M /dev/urandom > big

# Prints the last line drawn on the terminal output $1, figures replaced,
# and whether the line was cleared at the end.
last_line() {
  tr -d '\n' < "$1" | sed 's/\r\x1b\[K/\n/g' | grep -v '^$' | tail -n 1 |
    sed -E 's/about [0-9]+ (s|min|h)( [0-9]+ min)? left/T left/; s/[0-9]+(\.[0-9]+)? (B|KiB|MiB|GiB)/N/g; s/[0-9]+%/P%/g'
  [ "$(tail -c 4 "$1" | od -An -tx1 | tr -d ' ')" = "0d1b5b4b" ] && echo "cleared at the end"
}

script -qec "qvn pack - big | (sleep 3; cat > a.qvn)" /dev/null > pack.tty; echo "pack: $?"
last_line pack.tty
script -qec "qvn extract -O a.qvn | (sleep 3; cat > out)" /dev/null > extract.tty; echo "extract: $?"
last_line extract.tty
cmp out big && echo "same bytes back"

script -qec "qvn pack -q - big | (sleep 1.5; cat > /dev/null)" /dev/null > quiet.tty; echo "pack -q: $?"
script -qec "qvn extract -O a.qvn 2> err | (sleep 1.5; cat > /dev/null)" /dev/null > file.tty; echo "into a file: $?"
wc -c < quiet.tty; wc -c < file.tty; wc -c < err
