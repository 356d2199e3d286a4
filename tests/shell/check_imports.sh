#!/usr/bin/env bash
# Fails when a Windows program imports a DLL that Windows itself does not
# ship (zlib1.dll, libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll
# and the like): such a program would run under Wine and not on Windows.
#
#   check_imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1; shift
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll shell32.dll user32.dll "
status=0
for exe in "$@"; do
  while read -r dll; do
    lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
    case "$system_dlls" in
      *" $lower "*) ;;
      *) echo "$(basename "$exe") imports $dll, which Windows does not ship"; status=1 ;;
    esac
  done < <("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
exit $status
