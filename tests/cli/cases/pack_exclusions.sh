# --exclude, --exclude-from and --exclude-vcs leave entries out without a
# word: a pattern matches a base name, a whole stored name or its end. A
# folder left out is not walked: the broken link and the pipe inside build/
# and .git/ would be reported if it were.
mkdir -p proj/.git proj/.svn proj/build proj/src/build proj/docs
printf g > proj/.git/config; ln -s nowhere proj/.git/dangling
printf i > proj/.gitignore; printf s > proj/.svn/entries
printf o > proj/build/out.o; mkfifo proj/build/pipe
printf c > proj/src/main.c; printf o > proj/src/main.o; printf n > proj/src/build/note
printf r > proj/docs/README
printf k > keep.o
set -f  # the patterns below go to qvn as they stand
for exclusions in "--exclude .git --exclude build" "--exclude *.o --exclude .git --exclude build" \
  "--exclude proj/build --exclude proj/.git --exclude proj/src/main.c" "--exclude src/build --exclude=[.b]*" \
  "--exclude-vcs --exclude proj/build" "--exclude proj --exclude keep*"; do
  echo "pack $exclusions:"
  # shellcheck disable=SC2086
  qvn pack a.qvn proj keep.o $exclusions; echo "exit $?"
  qvn list a.qvn 2>/dev/null | sort
done
set +f
printf '*.o\n\nproj/.git\nbuild\n' > patterns
qvn pack --exclude-from patterns --exclude .svn --exclude .gitignore a.qvn proj keep.o; echo "exclude-from: $?"
qvn list a.qvn | sort
printf 'docs\n' | qvn pack --exclude-from - --exclude-vcs --exclude build a.qvn proj; echo "exclude-from -: $?"
qvn list a.qvn | sort
qvn pack --exclude-from missing a.qvn proj; echo "exclude-from missing: $?"
