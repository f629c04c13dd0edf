#!/bin/sh
# Checks that the programs a build tree ships run on a bare Windows: installs them into a
# scratch folder of the tree and fails when one imports a DLL outside the system's own.
# Usage: check-imports.sh BUILD_TREE OBJDUMP
set -eu
tree="$1"
objdump="$2"
shipped="$tree/shipped-programs"
rm -rf "$shipped"
cmake --install "$tree" --prefix "$shipped" >/dev/null
files=$(find "$shipped" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
[ -n "$files" ] || { echo "no programs installed from $tree" >&2; exit 1; }

IFS='
'
rc=0
for file in $files; do
  dlls=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | tr 'A-Z' 'a-z')
  [ -n "$dlls" ] || { echo "$file: no imports read" >&2; rc=1; continue; }
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|comdlg32.dll|ole32.dll|oleaut32.dll|advapi32.dll|\
      shell32.dll|shlwapi.dll|version.dll|rpcrt4.dll|psapi.dll|msvcrt.dll|ntdll.dll|api-ms-win-*) ;;
      *) echo "$file imports $dll, which a bare Windows does not have" >&2; rc=1 ;;
    esac
  done
  echo "$(basename "$file"):" $dlls
done
exit $rc
