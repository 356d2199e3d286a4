#!/usr/bin/env bash
# `cpack -G DEB` from this build makes a package that lintian passes without
# an error, that depends on the libraries qvn links, and whose qvn runs and
# finds its manual page and completion where Debian looks for them.
#
#   debian_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
package=$(find "$scratch/out" -maxdepth 1 -name "qvn_${version}_*.deb")
[ -n "$package" ] || { echo "no qvn_${version}_*.deb made"; cat "$scratch/cpack.log"; exit 1; }

status=0
lintian --allow-root --fail-on error --tag-display-limit 0 "$package" || { echo "lintian finds errors in $(basename "$package")"; status=1; }

depends=$(dpkg-deb --field "$package" Depends)
depended_on=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for library in libc6 libstdc++6 zlib1g; do
  grep -qxF "$library" <<<"$depended_on" || { echo "Depends lacks $library: $depends"; status=1; }
done

dpkg-deb --extract "$package" "$scratch/root"
for file in usr/bin/qvn usr/share/man/man1/qvn.1.gz usr/share/bash-completion/completions/qvn \
  usr/share/doc/qvn/README.md usr/share/doc/qvn/LICENSE usr/share/doc/qvn/copyright \
  usr/share/doc/qvn/changelog.gz; do
  [ -f "$scratch/root/$file" ] || { echo "the package lacks /$file"; status=1; }
done
shown=$("$scratch/root/usr/bin/qvn" --version)
[ "$shown" = "qvn $version" ] || { echo "qvn --version in the package says '$shown'"; status=1; }
exit $status
