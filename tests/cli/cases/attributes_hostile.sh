# Hostile attribute records: each one refused or applied safely, the records
# around it extracted, and the extractor's refusals (links in the way, swapped
# folders) hold on archives that keep links.
export TZ=UTC
umask 022
# record NAME DATA: a file record; folder NAME: a folder record (printf escapes allowed).
file() { printf "f\\x$(printf %02x $((${#1} + 1)))%s\\x00" "$1"; printf "\\x$(printf %02x ${#2})\\x00\\x00\\x00%s" "$2"; }
folder() { printf "d\\x$(printf %02x $((${#1} + 1)))%s\\x00" "$1"; }
link() { printf 'aL,T1000000000.'; file "$1" "$2"; }
archive() { gzip -n > "$1"; }
long=$(printf 'n%.0s' $(seq 255))

run() {  # run NAME: extract NAME.qvn into a fresh folder NAME/, show what came of it
  mkdir -p "$1"
  qvn extract "$1.qvn" -C "$1" 2>&1 | sed "s/^/  /"
  echo "  status ${PIPESTATUS[0]}"
  (cd "$1" && find . -mindepth 1 -printf '  %p %y %m %l\n' | LC_ALL=C sort)
}

echo "--- damaged records: none of them used, the records after them extracted"
{ printf 'aT1x.'; file a "1"; printf 'aT99999999999999.'; file b "2"; printf 'aP4755.'; file c "3"
  printf 'aT253402300800.'; file d "4"; printf 'aX%s.' "$(printf '9%.0s' $(seq 200))"; file e "5"
  printf 'aN5.'; folder f; printf 'aT1,P644.'; printf 'e'; } | archive damaged.qvn
qvn test damaged.qvn; echo "test: $?"
run damaged

echo "--- setuid and sticky bits cannot be said; the widest mode is rwxrwxrwx less the umask"
{ printf 'aP777,T0.'; file wide "w"; printf 'aP000.'; folder closed; printf 'e'; } | archive modes.qvn
run modes
chmod 700 modes/closed

echo "--- link targets: inside made, absolute and climbing refused, 255 bytes made"
{ folder dir; link dir/up ".."; link dir/sibling "../x"; link abs /etc/passwd; link drive 'C:\x'
  link climb ../outside; link dir/twisted "y/../.."; link long "$long"; printf 'e'; } | archive targets.qvn
run targets

echo "--- a link the archive made is never written through"
{ link made dir; file made/inside "x"; folder made/sub; file made "over"; printf 'e'; } | archive through.qvn
mkdir -p through/dir
run through

echo "--- a link never replaces a folder"
{ folder dir; link dir elsewhere; file dir/kept "k"; printf 'e'; } | archive over_folder.qvn
run over_folder

echo "--- a link in the way of a folder record, and a folder swapped for a link"
mkdir -p elsewhere swapped
ln -s ../elsewhere swapped/dir
{ printf 'aT5.'; folder dir; printf 'aT5.'; file dir/a "a"; link dir/l a; printf 'e'; } | archive swap.qvn
qvn extract swap.qvn -C swapped; echo "extract: $?"
find elsewhere | LC_ALL=C sort

echo "--- -k keeps an existing file in a link's place, a plain run replaces it"
{ link k target; printf 'e'; } | archive keep.qvn
mkdir kept && printf mine > kept/k
qvn extract -k keep.qvn -C kept; echo "extract -k: $?"
cat kept/k; echo
qvn extract keep.qvn -C kept; echo "extract: $?"
readlink kept/k
