# A full disk while extracting: the file that did not fit is removed, and
# the run stops there in one line, whether the blocks or the inodes ran
# out; a read-only extraction folder stops it at its first record. Each
# runs on a small file system of its own, which only root can mount: the
# case is skipped otherwise. Counts depend on the file system's accounting
# and the writers' timing, so the lines are shown with their numbers as N.
if [ "$(id -u)" != 0 ] || ! mkdir small || ! mount -t tmpfs -o size=256k tmpfs small 2>/dev/null; then
  echo "needs root and tmpfs"
  exit 77
fi
trap 'umount small 2>/dev/null' EXIT
numbers() { sed -E 's/[0-9]+/N/g'; }
# Whether every file under `folder` is whole: the same bytes as in src.
check() {
  local bad=0
  while IFS= read -r f; do cmp -s "$1/$f" "src/$f" || { echo "not whole: $f"; bad=1; }; done < <(cd "$1" && find . -type f)
  echo "files left: $(find "$1" -type f | wc -l | numbers), empty: $(find "$1" -type f -empty | wc -l), all whole: $((1 - bad))"
}

mkdir -p src/d
for i in $(seq 1000 1299); do head -c 6000 /dev/zero | tr '\0' x > "src/d/f$i"; done
(cd src && qvn pack ../blocks.qvn d)
# The stop line's count is that of the files on disk.
counted() {
  local said; said=$(sed -nE 's/.* with ([0-9]+) files? extracted$/\1/p' "$1")
  [ "$said" = "$(find small -type f | wc -l)" ] && echo "the count is the files on disk" || echo "said $said"
}
echo "== the blocks run out"
qvn extract blocks.qvn -C small >out 2>&1; echo "extract: $?"
numbers <out; counted out
check small

echo "== the inodes run out"
umount small
mount -t tmpfs -o size=4m,nr_inodes=40 tmpfs small
mkdir tiny
for i in $(seq 100 199); do printf '%s' "$i" > "tiny/t$i"; done
(cd tiny && qvn pack ../inodes.qvn *)
qvn extract inodes.qvn -C small >out 2>&1; echo "extract: $?"
numbers <out; counted out
echo "files left: $(find small -type f | wc -l | numbers), empty: $(find small -type f -empty | wc -l)"

echo "== a read-only extraction folder"
umount small
mount -t tmpfs -o size=4m,ro tmpfs small
qvn extract inodes.qvn -C small; echo "extract: $?"
