# Bad usage prints one problem naming what was typed, the command's usage
# line and where to learn more, and exits 2 having done nothing.
mkdir d; printf x > d/f
qvn; echo "exit $?"
qvn bogus x; echo "exit $?"
qvn pakc a.qvn d; echo "exit $?"
qvn ls a.qvn; echo "exit $?"
qvn --versio; echo "exit $?"
qvn pack only-archive.qvn; echo "exit $?"
qvn extract --nonsense a.qvn; echo "exit $?"
qvn extract --director=x a.qvn; echo "exit $?"
qvn extract a.qvn -C; echo "exit $?"
qvn test a.qvn b.qvn; echo "exit $?"
# list prints nothing but names and errors already: it has no -q.
qvn list -q a.qvn; echo "exit $?"
for threads in 0 257 -1 99999999999999999999 two ''; do
  qvn pack -T "$threads" a.qvn d 2> problem; echo "-T '$threads': $?"; head -1 problem
done
# The number itself comes from project() and is checked with the package.
qvn --version > version; echo "exit $?"
sed -E 's/^qvn [0-9]+(\.[0-9]+)+$/qvn VERSION/' version; rm version
rm problem; ls
