# Bad usage prints one problem and the usage line, and exits 2.
qvn; echo "exit $?"
qvn bogus x; echo "exit $?"
qvn pack only-archive.qvn; echo "exit $?"
qvn extract --nonsense a.qvn; echo "exit $?"
qvn --version; echo "exit $?"
qvn --help | head -1; echo "exit $?"
qvn test --help | head -2; echo "exit $?"
ls
