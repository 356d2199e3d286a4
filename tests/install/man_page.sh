#!/usr/bin/env bash
# The manual page renders with man -l without a warning from man or groff,
# and describes every option that `qvn COMMAND --help` shows.
#
#   man_page.sh QVN_BINARY MAN_PAGE
set -euo pipefail
qvn=$1
page=$2
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf 'man -l %s warns:\n%s\n' "$page" "$warnings"
  exit 1
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
status=0
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' 'THE FORMAT' SAFETY EXAMPLES; do
  grep -q "^$section\$" <<<"$text" || { echo "the man page has no $section section"; status=1; }
done
for command in pack extract list test; do
  for option in $("$qvn" "$command" --help | grep -oE '^  -[[:alnum:]](, --[[:alnum:]-]+)?|^  --[[:alnum:]-]+' | tr -d ','); do
    grep -qe "$option" <<<"$text" || { echo "the man page does not describe $option of $command"; status=1; }
  done
done
exit $status
