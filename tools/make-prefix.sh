#!/bin/sh
# Creates the project's own Wine prefix (never ~/.wine) when it doesn't exist yet, registers
# the demo controls of the build in it, and makes the copies that the tests of a full
# catalogue and of the console program run in. Each step is skipped when its work is done.
# Usage: make-prefix.sh PREFIX [BUILD_DIR]; BUILD_DIR defaults to the prefix's folder.
set -eu
prefix="$1"
build="${2:-$(dirname "$prefix")}"
tools="$(dirname "$0")"
. "$tools/wine-locale.sh"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
"$tools/register-demo-controls.sh" "$prefix" "$build"
"$tools/make-crowded-prefix.sh" "$prefix"
"$tools/make-scratch-prefix.sh" "$prefix"
