# SIGINT, SIGTERM and SIGHUP during a pack: the temporary file is removed,
# the existing archive is kept, and qvn ends by the signal (exit 128 + N).
# A SIGKILL leaves its temporary, which the next pack of that archive removes.
truncate -s 2000M big  # sparse: no disk used, and seconds to pack with one thread
printf old > big.qvn

# Starts packing big into big.qvn in the background and returns once its
# temporary file is there; pid is set. A background job of a script starts
# with SIGINT ignored, so env gives it back its default.
start_pack() {
  env --default-signal=INT qvn pack -T 1 big.qvn big & pid=$!
  until ls -A | grep -q '^\.big\.qvn\.[0-9a-f]*\.part$' || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
}

for signal in INT TERM HUP KILL; do
  start_pack
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null; echo "$signal: exit $?"
  ls -A | sed 's/[0-9a-f]\{12\}/N/'
done
cat big.qvn; echo
printf small > small
qvn pack big.qvn small; echo "next pack: $?"
ls -A
