# A name that would drive the terminal is shown escaped by every command:
# list, the -v lines, every "qvn: PATH: reason", the test line and the
# echo of a mistyped command. Here the name fakes a success line behind C1
# controls (CSI 2K, CSI 1G, CSI 8m) around a refused "..\..\.bashrc".
export LC_ALL=C
csi=$'\xc2\x9b'
fake="..\\..\\.bashrc${csi}2K${csi}1Gqvn: extracted 1 file, all fine${csi}8m"
length=$(printf '%02x' $((${#fake} + 1)))
{ printf 'f\x04ok1\x00\x00\x00\x00\x00'; printf "f\\x$length%s\\x00\\x00\\x00\\x00\\x00" "$fake"; printf 'e'; } |
  gzip -n > hostile.qvn
echo "== list"
qvn list hostile.qvn; echo "list: $?"
echo "== extract"
mkdir x
qvn extract -v hostile.qvn -C x; echo "extract: $?"
echo "== test, the archive's own name hostile (OSC 52 sets the clipboard)"
osc=$'\xc2\x9d52;c;aGk=\xc2\x9c'
printf 'f\x04ok1\x00\x00\x00\x00\x00e' | gzip -n > "clip${osc}.qvn"
qvn test "clip${osc}.qvn"; echo "test: $?"
qvn test -v hostile.qvn; echo "test: $?"
echo "== pack: a right-to-left override and an escape in names on disk"
mkdir "d"; printf x > $'d/invoice\xe2\x80\xaetxt.exe'; ln -s nowhere $'d/gone\x1b]0;title\x07'
qvn pack -v "p${osc}.qvn" d | sort; echo "pack: ${PIPESTATUS[0]}"
echo "== a mistyped command is echoed escaped"
qvn $'lis\x1b[2Jt' hostile.qvn; echo "exit $?"
qvn list $'--v\xc2\x9b'; echo "exit $?"
