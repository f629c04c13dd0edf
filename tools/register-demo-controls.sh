#!/bin/sh
# Installs the demo controls of both architectures in a Wine prefix as a control's setup does:
# copies each architecture's DLLs into a folder on the prefix's drive C and registers the
# copies with that architecture's regsvr32, so that 64-bit programs find the 64-bit servers,
# 32-bit programs the 32-bit ones, and both show ordinary Windows paths for them:
#   C:\Program Files\ctrlscope demo\        the 64-bit DLLs
#   C:\Program Files (x86)\ctrlscope demo\  the 32-bit DLLs
# Does nothing when the same DLLs were installed there before.
# Usage: register-demo-controls.sh PREFIX BUILD_DIR
set -eu
. "$(dirname "$0")/wine-locale.sh"
prefix="$1"
build="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
folder64='Program Files\ctrlscope demo'
folder32='Program Files (x86)\ctrlscope demo'

stamp="$prefix/.demo-controls"
found=$(ls "$build"/x86_64/demo_controls/*.dll "$build"/i686/demo_controls/*.dll 2>/dev/null || true)
if [ -z "$found" ]; then
  echo "register-demo-controls: no demo controls under $build (build first)" >&2
  exit 0
fi
state="$folder64;$folder32
$(stat -c '%n %s %Y' $found)"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$state" ] && exit 0

rc=0
for arch in x86_64 i686; do
  dlls=$(ls "$build/$arch"/demo_controls/*.dll 2>/dev/null || true)
  [ -n "$dlls" ] || continue
  if [ "$arch" = x86_64 ]; then regsvr32='C:\windows\system32\regsvr32.exe'; folder="$folder64"
  else regsvr32='C:\windows\syswow64\regsvr32.exe'; folder="$folder32"; fi
  copies="$prefix/drive_c/$(printf '%s' "$folder" | tr '\\' /)"
  rm -rf "$copies"
  mkdir -p "$copies"
  # One regsvr32 per architecture registers all of its DLLs.
  (IFS='
'
    cp $dlls "$copies/"
    set --
    for dll in $dlls; do set -- "$@" "C:\\$folder\\$(basename "$dll")"; done
    wine "$regsvr32" /s "$@") || { echo "register-demo-controls: $arch registration failed" >&2; rc=1; }
done
wineserver -w
[ $rc -eq 0 ] && printf '%s\n' "$state" > "$stamp"
exit $rc
