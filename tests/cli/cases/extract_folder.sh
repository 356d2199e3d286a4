# extract -C creates the folder and its parents, as mkdir -p does, and
# refuses a folder name taken by something else; a missing archive leaves
# no folder behind.
mkdir d; printf 1 > d/f
qvn pack a.qvn d
qvn extract a.qvn -C new/deeper/still; echo "missing parents: $?"
cat new/deeper/still/d/f; echo
qvn extract a.qvn -C new/deeper/still/; echo "existing folder: $?"
qvn extract a.qvn -C ./new/../other; echo "through ..: $?"
printf x > plain
qvn extract a.qvn -C plain; echo "a file: $?"
qvn extract a.qvn -C plain/sub; echo "below a file: $?"
qvn extract missing.qvn -C never; echo "missing archive: $?"
find . | sort
