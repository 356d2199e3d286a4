# --files-from names items exactly as if they were typed, after the items on
# the command line: one a line, or NUL-separated with --null, so that a name
# may hold spaces, a line end or a leading '-'. '-' reads standard input.
mkdir -p "sub dir" docs; printf 1 > "sub dir/with space"; printf 2 > docs/a; printf 3 > -dash
printf 4 > 'line
break'
printf 'docs\n\nsub dir/with space\n-dash\n' > list
qvn pack a.qvn --files-from list; echo "files-from: $?"
qvn list a.qvn
printf 'sub dir\0line\nbreak\0\0missing\0' > nul-list
qvn pack --null --files-from nul-list b.qvn -- -dash; echo "files-from --null: $?"
qvn list b.qvn
find docs -print0 | qvn pack c.qvn --null --files-from -; echo "files-from - --null: $?"
qvn list c.qvn
printf 'docs/a\n' | qvn pack d.qvn --files-from - --files-from list; echo "two lists: $?"
qvn list d.qvn
qvn pack e.qvn --files-from no-such-list docs; echo "missing list: $?"
qvn pack e.qvn --files-from docs; echo "a folder as the list: $?"
: > empty
qvn pack e.qvn --files-from empty; echo "empty list: $?"
[ -e e.qvn ] || echo "no e.qvn written"
