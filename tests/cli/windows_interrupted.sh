#!/usr/bin/env bash
# qvn.exe under Wine, interrupted: Wine hands a SIGINT to the program as
# Ctrl-C, and the pack removes its temporary file, keeps the existing archive
# and ends with STATUS_CONTROL_C_EXIT (0xC000013A: 58 as a status byte); an
# extract removes the file it was writing and keeps the ones before it.
#
#   windows_interrupted.sh QVN_EXE
set -euo pipefail
qvn=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
truncate -s 1500M big  # sparse: no disk used, and seconds to pack with one thread
printf old > big.qvn

# A background job of a script starts with SIGINT ignored: env gives it back.
env --default-signal=INT wine "$qvn" pack -T 1 big.qvn big & pid=$!
until ls -A | grep -q '^~big\.qvn\.[0-9a-f]*\.part$' || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 58 ] || { echo "interrupted pack: exit $status, not 58"; exit 1; }
[ "$(ls -A | tr '\n' ' ')" = 'big big.qvn ' ] || { echo "left behind: $(ls -A)"; exit 1; }
[ "$(cat big.qvn)" = old ] || { echo "the existing archive changed"; exit 1; }

printf small > first
wine "$qvn" pack whole.qvn first big
mkdir out
env --default-signal=INT wine "$qvn" extract whole.qvn -C out & pid=$!
until [ -e out/big ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 58 ] || { echo "interrupted extract: exit $status, not 58"; exit 1; }
[ "$(ls -A out | tr '\n' ' ')" = 'first ' ] || { echo "the interrupted extract left: $(ls -A out)"; exit 1; }
