# A folder reached again through a link is packed once and the second way
# to it reported; the run goes on. Here each level holds two links to the
# next, which would double the tree with every level. Which of the two is
# packed follows the listing order, so both are shown as "l?".
for level in 0 1 2 3; do mkdir -p "bomb/$level"; printf "$level" > "bomb/$level/f"; done
for level in 0 1 2; do ln -s "../$((level + 1))" "bomb/$level/l1"; ln -s "../$((level + 1))" "bomb/$level/l2"; done
qvn pack a.qvn bomb/0 2> problems; echo "pack: $?"
sed -E 's/l[12]/l?/g' problems
qvn list a.qvn | sed -E 's/l[12]/l?/g' | sort
# Dropped twice, a folder is packed twice, as asked.
qvn pack -q twice.qvn bomb/3 bomb/3; echo "twice: $?"
qvn list twice.qvn
rm problems
