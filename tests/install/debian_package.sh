#!/usr/bin/env bash
# `cpack -G DEB` from this build makes the qvn package, and with the window
# built the qvn-builder package beside it. lintian passes both without an
# error; each depends on the libraries its program links (qvn carries its
# own C++ runtime, cli/CMakeLists.txt), qvn on no Qt at
# all and qvn-builder also on Qt's platform plugins; each holds its files
# where Debian looks for them, and qvn runs from its package.
#
#   debian_package.sh BUILD_DIR VERSION [qvn-builder]
set -euo pipefail
build=$(realpath "$1")
version=$2
window=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
status=0

# Checks the package NAME: lintian, the given dependencies, the given files.
#   check_package NAME "PACKAGE..." FILE...
check_package() {
  local name=$1 wanted=$2 package depends depended_on library file
  shift 2
  package=$(find "$scratch/out" -maxdepth 1 -name "${name}_${version}_*.deb")
  [ -n "$package" ] || { echo "no ${name}_${version}_*.deb made"; cat "$scratch/cpack.log"; status=1; return; }
  lintian --allow-root --fail-on error --tag-display-limit 0 "$package" ||
    { echo "lintian finds errors in $(basename "$package")"; status=1; }
  depends=$(dpkg-deb --field "$package" Depends)
  depended_on=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
  for library in $wanted; do
    grep -qxF "$library" <<<"$depended_on" || { echo "$name: Depends lacks $library: $depends"; status=1; }
  done
  dpkg-deb --extract "$package" "$scratch/$name"
  for file in "$@"; do
    [ -f "$scratch/$name/$file" ] || { echo "$name lacks /$file"; status=1; }
  done
}

check_package qvn "libc6 zlib1g" usr/bin/qvn usr/share/man/man1/qvn.1.gz \
  usr/share/bash-completion/completions/qvn usr/share/doc/qvn/README.md usr/share/doc/qvn/LICENSE \
  usr/share/doc/qvn/copyright usr/share/doc/qvn/changelog.gz
if [ -x "$scratch/qvn/usr/bin/qvn" ]; then
  shown=$("$scratch/qvn/usr/bin/qvn" --version)
  [ "$shown" = "qvn $version" ] || { echo "qvn --version in the package says '$shown'"; status=1; }
  # The command line stays usable where no Qt is installed.
  if grep -q qvn-builder <<<"$(find "$scratch/qvn" -type f)" || grep -q qt6 <<<"$(dpkg-deb --field "$scratch"/out/qvn_*.deb Depends)"; then
    echo "the qvn package holds or needs part of the window"
    status=1
  fi
fi

others=$(find "$scratch/out" -maxdepth 1 -name '*.deb' ! -name "qvn_*" ! -name "qvn-builder_*" -printf '%f ')
[ -z "$others" ] || { echo "cpack made packages nobody asked for: $others"; status=1; }
if [ "$window" = qvn-builder ]; then
  check_package qvn-builder "libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins" usr/bin/qvn-builder \
    usr/share/man/man1/qvn-builder.1.gz \
    usr/share/applications/qvn-builder.desktop usr/share/mime/packages/x-qvn.xml \
    usr/share/icons/hicolor/scalable/apps/qvn-builder.svg \
    usr/share/icons/hicolor/scalable/mimetypes/application-x-qvn.svg \
    usr/share/doc/qvn-builder/copyright usr/share/doc/qvn-builder/changelog.gz
  recommends=$(dpkg-deb --field "$scratch"/out/qvn-builder_*.deb Recommends)
  [ "$recommends" = libqt6svg6 ] || { echo "qvn-builder recommends '$recommends', not libqt6svg6 (its icon)"; status=1; }
elif [ -n "$(find "$scratch/out" -maxdepth 1 -name 'qvn-builder_*.deb')" ]; then
  echo "a qvn-builder package was made from a build without the window"
  status=1
fi
exit $status
