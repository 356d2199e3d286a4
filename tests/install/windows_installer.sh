#!/usr/bin/env bash
# The Windows Installer package under Wine, in a Wine prefix of its own so
# that what it installs never meets the other tests:
#   - its tables, as msiinfo reads them: the files, the file type and the
#     verbs, the shortcut, the upgrade code, the optional PATH entry;
#   - `msiexec /i PACKAGE /qn` installs the files, the Start-menu shortcut,
#     the Apps & Features entry, the .qvn file type and the verbs;
#   - `start` of a .qvn (the association's path) opens the contents window
#     on it, where Extract Selected of one row extracts that member alone;
#   - the Extract Here verb's command extracts an archive beside itself and
#     ends by itself; an unknown option gets a box and exit code 2;
#   - `msiexec /x PACKAGE /qn` leaves the registry's classes, the system
#     environment and Program Files as they were before;
#   - with the PATH feature chosen, the installation folder is on the
#     system's PATH, and after uninstalling it is not.
# Screenshots: the window the association opened (SHOT), and the contents
# window with a row selected (CONTENTS_SHOT).
#
#   windows_installer.sh PACKAGE.msi WINDOW_PROBE_EXE PREFIX_FOLDER SHOT.png CONTENTS_SHOT.png
set -uo pipefail
msi=$1 probe=$2 prefix=$3 shot=$4 contents_shot=$5
repo=$(cd "$(dirname "$0")/../.." && pwd)
: "${DISPLAY:?the installer test needs a display (scripts/with_wine.sh starts Xvfb)}"
source "$repo/scripts/wine_env.sh"
prepare_wine_prefix "$prefix" --virtual-desktop || exit 1

scratch=$(mktemp -d)
cleanup() {
  wine msiexec /x "$(winepath -w "$msi")" /qn >/dev/null 2>&1
  wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "installer test: $*"
  exit 1
}

classes='HKLM\Software\Classes'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
installed="$WINEPREFIX/drive_c/Program Files/QVN Builder"

# The package's tables; msiinfo ends its lines in CR LF.
table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
tables=$(msiinfo tables "$msi" | tr -d '\r') || fail "msiinfo cannot read $msi"
for table in File Component Feature Registry Shortcut Upgrade Environment Icon; do
  grep -qx "$table" <<<"$tables" || fail "the package has no $table table"
done
files=$(table File | cut -f3)
for name in qvn-builder.exe qvn.exe LICENSE.txt; do
  grep -q "$name" <<<"$files" || fail "the package does not install $name"
done
registry=$(table Registry)
for key in 'Software\Classes\.qvn	' 'Software\Classes\QVNBuilder.Archive\shell\extracthere\command' \
  'Software\Classes\*\shell\QVNBuilder.Pack\command' 'Software\Classes\Directory\shell\QVNBuilder.Pack\command'; do
  grep -qF "$key" <<<"$registry" || fail "the package writes no $key"
done
table Upgrade | grep -q '^{3CDA31C6-9754-46F2-8E09-0CDE836BB19E}' || fail "no upgrade code"
table Feature | grep -q "^PathEntry	.*	2	" || fail "the PATH feature is not off by default"
table Property | grep -qx "ProductVersion	[0-9.]*" || fail "no product version"
echo "the package's tables hold the files, the file type, the verbs, the upgrade code and the PATH feature"

# A package of an earlier build that a failed run left installed (each
# build has a product code of its own) goes first.
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
for key in $(wine reg query "$uninstall" 2>/dev/null | tr -d '\r' | grep -o '{[0-9A-F-]*}$'); do
  if wine reg query "$uninstall\\$key" /v DisplayName 2>/dev/null | grep -q "QVN Builder"; then
    wine msiexec /x "$key" /qn && echo "removed an earlier build's package $key"
  fi
done

# What stands before the package is installed.
wine reg export "$classes" "$(winepath -w "$scratch/classes-before.reg")" /y >/dev/null 2>&1
path_before=$(wine reg query "$environment" /v PATH 2>/dev/null | tr -d '\r' | grep PATH)

wine msiexec /i "$(winepath -w "$msi")" /qn
rc=$?
[ "$rc" -eq 0 ] || fail "msiexec /i ended with $rc"
echo "msiexec /i PACKAGE /qn: 0"
for name in qvn-builder.exe qvn.exe LICENSE.txt; do
  [ -f "$installed/$name" ] || fail "$name is not installed"
done
find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/QVN Builder.lnk' | grep -q . || fail "no Start-menu shortcut"

# Reads the default value (or value $2) of key $1.
value() {
  if [ -n "${2:-}" ]; then
    wine reg query "$1" /v "$2" 2>/dev/null
  else
    wine reg query "$1" /ve 2>/dev/null
  fi | tr -d '\r' | sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -n 1
}
exe='"C:\Program Files\QVN Builder\qvn-builder.exe"'
check() {
  local got
  got=$(value "$1" "${3:-}")
  [ "$got" = "$2" ] || fail "$1 ${3:-(default)} is \"$got\", not \"$2\""
}
check 'HKCR\.qvn' QVNBuilder.Archive
check 'HKCR\QVNBuilder.Archive' "QVN Files"
check 'HKCR\QVNBuilder.Archive\DefaultIcon' "$exe,-102"
check 'HKCR\QVNBuilder.Archive\shell\open\command' "$exe \"%1\""
check 'HKCR\QVNBuilder.Archive\shell\extracthere' "Extract Here"
check 'HKCR\QVNBuilder.Archive\shell\extracthere\command' "$exe --extract-here \"%1\""
check 'HKCR\*\shell\QVNBuilder.Pack' "Pack with QVN Builder"
check 'HKCR\*\shell\QVNBuilder.Pack\command' "$exe --add \"%1\""
check 'HKCR\Directory\shell\QVNBuilder.Pack' "Pack with QVN Builder"
check 'HKCR\Directory\shell\QVNBuilder.Pack\command' "$exe --add \"%1\""
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'"$(table Property | sed -n 's/^ProductCode\t//p')"
wine reg query "$entry" >/dev/null 2>&1 || fail "no Apps & Features entry"
check "$entry" "QVN Builder" DisplayName
check "$entry" "$(table Property | sed -n 's/^ProductVersion\t//p')" DisplayVersion
check "$entry" "QVN Builder developers" Publisher
check "$entry" 'C:\Program Files\QVN Builder\qvn-builder.exe,0' DisplayIcon
value "$entry" UninstallString | grep -qi '^MsiExec.exe /X{' || fail "the entry has no uninstall command"
[ "$(wine reg query "$environment" /v PATH 2>/dev/null | tr -d '\r' | grep PATH)" = "$path_before" ] ||
  fail "PATH changed without its feature"
echo "installed: the files, the shortcut, the Apps & Features entry, the file type and its verbs; PATH untouched"

# The association: `start` of an archive, as a double click in Explorer.
# docs\, docs\a.txt holding "hi", b.txt holding "bye", then the end record.
mkdir "$scratch/look" "$scratch/here"
printf 'd\x05docs\x00f\x0bdocs\\a.txt\x00\x02\x00\x00\x00hif\x06b.txt\x00\x03\x00\x00\x00byee' | gzip -n >"$scratch/look/a.qvn"
cp "$scratch/look/a.qvn" "$scratch/here/b.qvn"
caption="a.qvn — QVN Builder"
wine start "$(winepath -w "$scratch/look/a.qvn")"
wine "$probe" wait "$caption" 60 || fail "start of a .qvn opened no window \"$caption\""
sleep 1
mkdir -p "$(dirname "$shot")"
import -window root "$shot" && echo "screenshot: $shot"
counts=$(wine "$probe" text "$caption" 1101 | tr -d '\r')
[ "$counts" = "2 files and 1 folder, 5 B in all" ] || fail "the contents window says \"$counts\""
# The list has the focus: Down twice selects docs\a.txt, Alt+S extracts it alone.
xdotool key Down Down
sleep 0.5
import -window root "$contents_shot" && echo "screenshot: $contents_shot"
xdotool key alt+s
for _ in $(seq 50); do
  [ -f "$scratch/look/docs/a.txt" ] && break
  sleep 0.2
done
sleep 0.5
[ "$(cat "$scratch/look/docs/a.txt" 2>/dev/null)" = hi ] || fail "Extract Selected did not extract docs\\a.txt"
[ ! -e "$scratch/look/b.txt" ] || fail "Extract Selected extracted b.txt too"
echo "start of a .qvn showed its contents; Extract Selected extracted docs\\a.txt alone"
wine "$probe" close "$caption" || fail "could not close the contents window"
sleep 1

# The Extract Here verb's command, and an unknown option.
wine "$installed/qvn-builder.exe" --extract-here "$(winepath -w "$scratch/here/b.qvn")"
rc=$?
[ "$rc" -eq 0 ] || fail "--extract-here ended with $rc"
[ "$(cat "$scratch/here/docs/a.txt" 2>/dev/null)$(cat "$scratch/here/b.txt" 2>/dev/null)" = hibye ] ||
  fail "--extract-here did not extract beside the archive"
wine "$installed/qvn-builder.exe" --bogus &
bogus=$!
wine "$probe" wait "QVN Builder" 30 || fail "an unknown option showed no box"
wine "$probe" close "QVN Builder"
wait "$bogus"
rc=$?
[ "$rc" -eq 2 ] || fail "an unknown option ended with $rc, not 2"
echo "--extract-here extracted beside the archive and ended with 0; an unknown option got a box and 2"

# Pack with QVN Builder on a selection of two: two processes, one window.
wine "$installed/qvn-builder.exe" --add "$(winepath -w "$scratch/look/a.qvn")" &
first=$!
wine "$installed/qvn-builder.exe" --add "$(winepath -w "$scratch/here")" &
second=$!
# Either may be the one that opens the window; the other ends once it has handed its item over.
wine "$probe" wait "QVN Builder v1.00" 60 || fail "Pack with QVN Builder opened no window"
for _ in $(seq 50); do
  [ "$(wine "$probe" rows "QVN Builder v1.00" | tr -d '\r')" = 2 ] && break
  sleep 0.2
done
rows=$(wine "$probe" rows "QVN Builder v1.00" | tr -d '\r')
[ "$rows" = 2 ] || fail "the two items of Pack with QVN Builder made $rows rows in the window"
wine "$probe" close "QVN Builder v1.00"
wait "$first" "$second"
echo "Pack with QVN Builder on two items: one window listing both"

wine msiexec /x "$(winepath -w "$msi")" /qn
rc=$?
[ "$rc" -eq 0 ] || fail "msiexec /x ended with $rc"
wine reg export "$classes" "$(winepath -w "$scratch/classes-after.reg")" /y >/dev/null 2>&1
# Windows Installer's own bookkeeping (Classes\Installer, made by the first
# install in a fresh prefix) is not the package's.
classes_of() {
  iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' |
    awk '/^\[/ { own = index($0, "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer") != 1 } own'
}
if ! diff <(classes_of "$scratch/classes-before.reg") <(classes_of "$scratch/classes-after.reg") >"$scratch/classes.diff"; then
  head -n 20 "$scratch/classes.diff"
  fail "uninstalling left the classes changed"
fi
[ ! -e "$installed" ] || fail "uninstalling left $(ls -A "$installed" | tr '\n' ' ') in Program Files\\QVN Builder"
! find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/QVN Builder.lnk' | grep -q . || fail "the shortcut stays"
! wine reg query "$entry" >/dev/null 2>&1 || fail "the Apps & Features entry stays"
! wine reg query 'HKLM\Software\QVN Builder' >/dev/null 2>&1 || fail "HKLM\Software\QVN Builder stays"
echo "msiexec /x PACKAGE /qn: 0, and the classes, Program Files and the Start menu are as before"

# The PATH entry, chosen.
wine msiexec /i "$(winepath -w "$msi")" /qn ADDLOCAL=Program,PathEntry || fail "msiexec /i with the PATH feature failed"
wine reg query "$environment" /v PATH | tr -d '\r' | grep -qF 'C:\Program Files\QVN Builder' ||
  fail "the PATH feature did not put the folder on PATH"
wine msiexec /x "$(winepath -w "$msi")" /qn || fail "msiexec /x after the PATH feature failed"
# Wine's msiexec leaves the separator it added (Windows takes it too), so
# a prefix used before may end its PATH in several.
path_after=$(wine reg query "$environment" /v PATH 2>/dev/null | tr -d '\r' | grep PATH)
[ "$(sed 's/;*$//' <<<"$path_after")" = "$(sed 's/;*$//' <<<"$path_before")" ] || fail "uninstalling did not give PATH back: $path_after"
echo "with ADDLOCAL=Program,PathEntry the folder is on PATH, and after uninstalling PATH is as before"
