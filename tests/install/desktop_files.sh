#!/usr/bin/env bash
# `cmake --install` of the window's component puts a valid menu entry, the
# application/x-qvn type and the icons of both into the prefix, and the
# desktop then knows an archive that qvn packed, by its name and by its
# bytes alone, tells it apart from other gzip files, and opens it the way
# a file manager's double click does: by running `qvn-builder ARCHIVE`.
# A stand-in qvn-builder on the PATH records what it was started with, so
# no window opens.
#
#   desktop_files.sh BUILD_DIR QVN
set -euo pipefail
build=$1 qvn=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
share=$prefix/share
status=0
fail() {
  echo "$*"
  status=1
}

env -u DESTDIR cmake --install "$build" --component qvn-builder --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; exit 1; }
entry=$share/applications/qvn-builder.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
for icon in apps/qvn-builder mimetypes/application-x-qvn; do
  [ -f "$share/icons/hicolor/scalable/$icon.svg" ] || fail "no icon $icon.svg in the hicolor theme"
done
# The file managers' menu entries. desktop-file-validate knows only
# applications, links and folders, not these formats: each is read as the
# key file it is, with what its file manager needs.
while read -r file keys; do
  [ -f "$share/$file" ] || { fail "no $file"; continue; }
  for key in $keys; do
    key=${key//+/ }  # a space in a value is written '+' in the table
    grep -qF -- "${key}" "$share/$file" || fail "$file has no ${key}"
  done
done <<EOF_ACTIONS
file-manager/actions/qvn-builder-extract-here.desktop Type=Action Name=Extract Profiles= MimeTypes=application/x-qvn; Exec=qvn-builder+--extract-here+%F
file-manager/actions/qvn-builder-compress.desktop Type=Action Name=Compress Profiles= MimeTypes=all/all; Exec=qvn-builder+--pack+%F
kio/servicemenus/qvn-builder-extract-here.desktop Type=Service MimeType=application/x-qvn; Actions= Exec=qvn-builder+--extract-here+%F
kio/servicemenus/qvn-builder-compress.desktop Type=Service MimeType=all/all; Actions= Exec=qvn-builder+--pack+%F
nemo/actions/qvn-builder-extract-here.nemo_action Name=Extract Selection=notnone Extensions=qvn; Exec=qvn-builder+--extract-here+%F
nemo/actions/qvn-builder-compress.nemo_action Name=Compress Selection=notnone Extensions=any; Exec=qvn-builder+--pack+%F
EOF_ACTIONS

# The install refreshed the caches itself: nothing is run here to help it.
[ -f "$share/mime/mime.cache" ] || fail "the install left no MIME cache in $share/mime"
[ -f "$share/applications/mimeinfo.cache" ] || fail "the install left no mimeinfo.cache"

# The desktop as a user's session sees it: the prefix is the user's own
# data folder, nothing else of theirs is read.
export XDG_DATA_HOME=$share XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME=$scratch/config
# The desktop lists only entries whose program is on the PATH.
mkdir -p "$scratch/files" "$scratch/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/started.tmp" && mv "%s/started.tmp" "%s/started"\n' \
  "$scratch" "$scratch" "$scratch" >"$scratch/bin/qvn-builder"
chmod +x "$scratch/bin/qvn-builder"
export PATH=$scratch/bin:$PATH
cd "$scratch/files"
echo notes >notes.txt
"$qvn" pack -q backup.qvn notes.txt
cp backup.qvn backup
gzip -nc notes.txt >notes.txt.gz
cp notes.txt.gz notes
# file              the type the desktop must see
cases="backup.qvn       application/x-qvn
backup            application/x-qvn
notes.txt.gz      application/gzip
notes             application/gzip"
while read -r file wanted; do
  seen=$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
  [ "$seen" = "$wanted" ] || fail "$file is seen as '$seen', not $wanted"
done <<<"$cases"
# Read whole before grep looks: grep -q stops early, and under pipefail the
# writer's SIGPIPE would fail the pipe.
icon=$(gio info -a standard::icon backup.qvn)
grep -q 'application-x-qvn' <<<"$icon" || fail "the type's icon is not application-x-qvn: $icon"
handlers=$(gio mime application/x-qvn)
grep -q 'Default application.*: qvn-builder.desktop' <<<"$handlers" ||
  fail "qvn-builder is not the default for application/x-qvn: $handlers"

gio open backup.qvn || fail "gio open backup.qvn failed"
for _ in $(seq 50); do
  [ -f "$scratch/started" ] && break
  sleep 0.1
done
[ "$(cat "$scratch/started" 2>/dev/null)" = "$scratch/files/backup.qvn" ] ||
  fail "opening backup.qvn started qvn-builder with '$(cat "$scratch/started" 2>/dev/null)'"
exit $status
