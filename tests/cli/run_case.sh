#!/usr/bin/env bash
# Runs one command-line case: CASE.sh in a fresh scratch folder, with the
# qvn under test first on PATH, its standard output and error together
# compared with CASE.expected beside it. A case that exits 77 is skipped.
#
#   run_case.sh QVN_BINARY CASE.sh [--update]
set -uo pipefail
qvn=$(realpath "$1")
case_file=$(realpath "$2")
expected="${case_file%.sh}.expected"

scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$qvn" "$scratch/bin/qvn"
actual="$scratch/actual"
(cd "$scratch" && mkdir work && cd work && PATH="$scratch/bin:$PATH" bash -u "$case_file") >"$actual" 2>&1 </dev/null
# A case that cannot run here (it needs root, say) exits 77: skipped.
if [ $? = 77 ]; then
  echo "case $(basename "$case_file") skipped: $(tail -n 1 "$actual")"
  exit 77
fi

if [ "${3:-}" = "--update" ]; then
  cp "$actual" "$expected"
  exit 0
fi
if ! diff -u "$expected" "$actual"; then
  echo "case $(basename "$case_file"): output differs from $(basename "$expected") (above: - expected, + actual)"
  exit 1
fi
