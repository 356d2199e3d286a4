# SIGINT and SIGTERM during an extract: the file being written is removed,
# what was extracted before it stays, and qvn ends by the signal (exit 128 + N).
printf small > first
truncate -s 1500M zeros  # sparse, and packed into a small archive
qvn pack a.qvn first zeros; echo "pack: $?"
rm first zeros

for signal in INT TERM; do
  mkdir out
  env --default-signal=INT qvn extract a.qvn -C out & pid=$!
  until [ -e out/zeros ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
  kill -s "$signal" "$pid"
  wait "$pid"; echo "$signal: exit $?"
  ls -A out
  rm -r out
done
