#!/bin/sh
# Makes PREFIX-crowded, a copy of the project's prefix with more controls registered than the
# catalogue holds (in both registry views), for the tests of a full catalogue. The copy keeps
# them out of the project's own prefix, whose catalogue the other tests and the program show.
# Usage: make-crowded-prefix.sh PREFIX
set -eu
. "$(dirname "$0")/wine-locale.sh"
prefix="$1"
crowded="$prefix-crowded"
count=650
layout=3  # raise when the registered set changes, so that the copy is made anew
# The copy is made anew when the demo controls of the prefix have been installed again.
state="$count.$layout $(cat "$prefix/.demo-controls" 2>/dev/null || true)"
copied=0
"$(dirname "$0")/copy-prefix.sh" "$prefix" "$crowded" "$state" || copied=$?
[ "$copied" -eq 3 ] && exit 0  # up to date
[ "$copied" -eq 0 ] || exit "$copied"

export WINEPREFIX="$crowded" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
reg="$crowded/drive_c/crowded-controls.reg"
{
  printf 'REGEDIT4\r\n\r\n'
  i=1
  while [ $i -le $count ]; do
    n=$(printf '%04d' $i)
    printf '[HKEY_CLASSES_ROOT\\CLSID\\{C0C0C0C0-0000-4000-8000-00000000%s}]\r\n@="Crowd Control %s"\r\n\r\n' "$n" "$n"
    printf '[HKEY_CLASSES_ROOT\\CLSID\\{C0C0C0C0-0000-4000-8000-00000000%s}\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}]\r\n\r\n' "$n"
    # A real library for each, so that a sweep of the crowd loads as many libraries.
    printf '[HKEY_CLASSES_ROOT\\CLSID\\{C0C0C0C0-0000-4000-8000-00000000%s}\\InprocServer32]\r\n@="C:\\\\windows\\\\system32\\\\stdole2.tlb"\r\n\r\n' "$n"
    i=$((i + 1))
  done
  # One control without a user type name.
  printf '[HKEY_CLASSES_ROOT\\CLSID\\{C0C0C0C0-0000-4000-8000-000000000000}\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}]\r\n\r\n'
  # The tests of a full catalogue look for this mark before they expect one.
  printf '[HKEY_LOCAL_MACHINE\\Software\\ctrlscope-tests]\r\n"CrowdedControls"=dword:%08x\r\n\r\n' $count
} > "$reg"

# The 32-bit regedit writes the 32-bit view, the 64-bit one the 64-bit view.
wine regedit /S 'C:\crowded-controls.reg'
/usr/lib/wine/wine64 regedit /S 'C:\crowded-controls.reg'
wineserver -w
rm -f "$reg"
printf '%s\n' "$state" > "$crowded/.copied-from"
