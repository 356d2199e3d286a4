# What stands at ARCHIVE decides how pack writes it: a file is replaced
# whole, the file behind a link is replaced and the link stays, a device or a
# named pipe is written straight into; a folder is refused (exit 2) and left
# as it was. ls -F marks links @, pipes | and folders /.
printf data > f
qvn pack /dev/null f; echo "device: $?"
printf old > real.qvn; ln -s real.qvn link.qvn
qvn pack link.qvn f; echo "link: $?"
qvn list real.qvn
mkfifo pipe
cat pipe > from-pipe & reader=$!
qvn pack pipe f; echo "pipe: $?"
wait "$reader"
qvn list from-pipe
mkdir folder; ln -s folder folder-link
qvn pack folder f; echo "folder: $?"
qvn pack folder-link f; echo "link to a folder: $?"
ls -AF
