#!/usr/bin/env bash
# The bash completion parses, and completes what a user would expect: the
# commands, a command's options, .qvn archives and folders for the archive,
# any file for pack's items, the archive's names for the members of extract
# and list, folders only after -C, names only after --.
#
#   completion.sh QVN_BINARY COMPLETION_FILE
set -uo pipefail
qvn=$(realpath "$1")
completion=$(realpath "$2")
bash -n "$completion" || { echo "$completion does not parse"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/work"
ln -s "$qvn" "$scratch/bin/qvn"
cd "$scratch/work"
mkdir "sub folder" other
: > a.qvn; : > b.qvn; : > notes.txt
mkdir -p packed/docs/img; : > packed/docs/a.txt; : > packed/docs/img/logo.png
(cd packed && "$qvn" pack -q ../tree.qvn docs)

# Completes the line "$1" (the word under the cursor is the last one, ""
# after a trailing space) and prints the candidates sorted, on one line.
complete_line() {
  PATH="$scratch/bin:$PATH" bash -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _qvn
    ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$1"
}

status=0
expect() {
  local actual
  actual=$(complete_line "$1")
  if [ "$actual" != "$2" ]; then
    echo "completing '$1': got '$actual', expected '$2'"
    status=1
  fi
}
expect "qvn " "--help --version extract list pack test "
expect "qvn e" "extract "
expect "qvn extract --d" "--directory "
expect "qvn list -" "--help --verbose -h -v "
expect "qvn extract " "a.qvn b.qvn other packed sub folder tree.qvn "
expect "qvn test a" "a.qvn "
expect "qvn extract a.qvn -C " "other packed sub folder "
expect "qvn extract -C other " "a.qvn b.qvn other packed sub folder tree.qvn "
expect "qvn pack -T " ""
expect "qvn pack --f" "--fast --files-from "
expect "qvn pack --files-from " "a.qvn b.qvn notes.txt other packed sub folder tree.qvn "
expect "qvn pack -9 new.qvn n" "notes.txt "
expect "qvn pack -T 4 new.qvn n" "notes.txt "
expect "qvn list a.qvn " ""
expect "qvn extract tree.qvn docs/i" "docs/img docs/img/logo.png "
expect "qvn list -v tree.qvn docs/a.txt " "docs docs/a.txt docs/img docs/img/logo.png "
expect "qvn extract -C other tree.qvn x" ""
# After "--" every word is a name: the archive, then members or items.
cp tree.qvn ./-odd.qvn
expect "qvn extract -- -" "-odd.qvn "
expect "qvn list -- -odd.qvn d" "docs docs/a.txt docs/img docs/img/logo.png "
expect "qvn pack new.qvn -- -" "-odd.qvn "
exit $status
