#!/bin/sh
# Makes DEST a copy of the Wine prefix SOURCE, unless DEST's stamp already reads STATE, so
# that tests which change a prefix's registry do it away from the project's own prefix.
# Exits 3 when the copy is up to date (nothing to do), 0 when a new copy was made, and any
# other status when copying failed; the caller writes STATE into DEST/.copied-from once it has
# finished the copy.
# Usage: copy-prefix.sh SOURCE DEST STATE
set -eu
. "$(dirname "$0")/wine-locale.sh"
source="$1"
dest="$2"
state="$3"
stamp="$dest/.copied-from"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$state" ] && exit 3
WINEPREFIX="$dest" wineserver -k 2>/dev/null || true
rm -rf "$dest"
mkdir -p "$dest"
cp -a "$source/drive_c" "$source/dosdevices" "$source/system.reg" "$source/user.reg" "$source/userdef.reg" "$dest/"
[ -f "$source/.update-timestamp" ] && cp -a "$source/.update-timestamp" "$dest/"
exit 0
