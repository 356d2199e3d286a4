#!/usr/bin/env bash
# Installs what QVN Builder needs to build and test on Debian 12, with
# apt-get (through sudo when not root), one line a step; apt's own output
# is shown only when a step fails. Does nothing when all is there.
#
#   scripts/setup.sh           the Linux build: compiler, CMake, zlib, ISA-L, GoogleTest, CLI11,
#                              Qt 6 Widgets and Qt Test for the Linux window (and Qt's SVG
#                              library, through which it draws its icon), and man, dpkg-dev
#                              and lintian for the package checks, desktop-file-utils,
#                              shared-mime-info and gio for the desktop files' checks, xdpyinfo
#                              for start.sh's look at the display, and Xlib, Xvfb, xdotool and
#                              ImageMagick for the window's end-to-end test
#   scripts/setup.sh --windows also the Windows build: mingw-w64, its zlib, Wine, Xvfb, and
#                              wixl and msitools, which build and read the .msi
#   scripts/setup.sh --bench   also what the benchmarks compare with: tar, gzip, pigz, igzip, libdeflate-gzip, zstd, GNU time
set -euo pipefail

packages=(g++ cmake make pkg-config zlib1g-dev libdeflate-dev libisal-dev libgtest-dev libgmock-dev googletest libcli11-dev libacl1-dev acl gzip python3
          qt6-base-dev libqt6svg6 clang libclang-rt-14-dev man-db dpkg-dev file lintian
          desktop-file-utils shared-mime-info libglib2.0-bin x11-utils libx11-dev xvfb xdotool imagemagick pcmanfm)
case "${1:-}" in
  --windows) packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64 wine wine64 xvfb x11-utils imagemagick xdotool wixl msitools) ;;
  --bench) packages+=(tar pigz time isal libdeflate-tools zstd) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
# apt's and debconf's chatter goes to a log, shown only when a step fails.
log=$(mktemp "${TMPDIR:-/tmp}/qvn-setup.XXXXXX")
step() {
  local what=$1
  shift
  echo "setup: $what" >&2
  if ! "$@" >>"$log" 2>&1; then
    echo "setup: $what failed; the end of its output (all of it in $log):" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}
step "updating the package lists" $sudo apt-get update -q
step "installing ${missing[*]}" $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
rm -f "$log"
