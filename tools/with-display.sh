#!/bin/sh
# Runs a command with the prefix's Wine server on a display of its own: under Xvfb when there
# is no display, and with no Wine server or Xvfb left behind when it ends.
set -u
prefix="$1"; shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# A server started without a display would keep serving this prefix and refuse windows.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
# The server and Wine's own background programs are started here, detached from the command's
# output, so that they don't hold the pipes of whichever program would have started them open
# until the end.
start_server='wineserver -p >/dev/null 2>&1 </dev/null; wine cmd /c exit >/dev/null 2>&1 </dev/null'
if [ -n "${DISPLAY:-}" ]; then
  sh -c "$start_server"
  "$@"; rc=$?
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  exit $rc
fi
# The server goes before the display does, so that no Wine process loses its X connection.
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "$start_server"'; "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; exit $rc' sh "$@"
