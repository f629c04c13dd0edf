#!/bin/sh
# Runs a command with the prefix's Wine server (and that of its scratch copy, where tests
# register controls of their own) on a display: under Xvfb when there is no display, and with
# no Wine server or Xvfb left behind when it ends.
set -u
. "$(dirname "$0")/wine-locale.sh"
prefix="$1"; shift
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$prefix" "$@"
fi
export WINEDEBUG=-all
prefixes="$prefix"
[ -d "$prefix-scratch" ] && prefixes="$prefixes $prefix-scratch"
for p in $prefixes; do
  # A server started without a display would keep serving the prefix and refuse windows. The
  # server and Wine's own background programs are started here, detached from the command's
  # output, so that they don't hold the pipes of whichever program would have started them
  # open until the end.
  (export WINEPREFIX="$p"; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
   wineserver -p >/dev/null 2>&1 </dev/null; wine cmd /c exit >/dev/null 2>&1 </dev/null)
done
export WINEPREFIX="$prefix"
"$@"; rc=$?
# The servers go before the display does, so that no Wine process loses its X connection.
for p in $prefixes; do
  WINEPREFIX="$p" wineserver -k 2>/dev/null; WINEPREFIX="$p" wineserver -w 2>/dev/null
done
exit $rc
