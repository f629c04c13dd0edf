#!/bin/sh
# Registers the demo controls of both architectures in a Wine prefix, each with its own
# architecture's regsvr32, so that 64-bit programs find the 64-bit servers and 32-bit programs
# the 32-bit ones. Does nothing when the same DLLs were registered there before.
# Usage: register-demo-controls.sh PREFIX BUILD_DIR
set -eu
prefix="$1"
build="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

stamp="$prefix/.demo-controls"
found=$(ls "$build"/x86_64/demo_controls/*.dll "$build"/i686/demo_controls/*.dll 2>/dev/null || true)
if [ -z "$found" ]; then
  echo "register-demo-controls: no demo controls under $build (build first)" >&2
  exit 0
fi
state=$(stat -c '%n %s %Y' $found)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$state" ] && exit 0

# Wine's drive Z: is the Unix root.
windows_paths() { for f in "$@"; do printf 'Z:%s\n' "$f" | tr / '\\'; done; }

rc=0
for arch in x86_64 i686; do
  dlls=$(ls "$build/$arch"/demo_controls/*.dll 2>/dev/null || true)
  [ -n "$dlls" ] || continue
  if [ "$arch" = x86_64 ]; then regsvr32='C:\windows\system32\regsvr32.exe'
  else regsvr32='C:\windows\syswow64\regsvr32.exe'; fi
  # One regsvr32 per architecture registers all of its DLLs.
  # shellcheck disable=SC2046
  (IFS='
'; wine "$regsvr32" /s $(windows_paths $dlls)) || { echo "register-demo-controls: $arch registration failed" >&2; rc=1; }
done
wineserver -w
[ $rc -eq 0 ] && printf '%s\n' "$state" > "$stamp"
exit $rc
