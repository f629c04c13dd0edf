#!/bin/sh
# set-delay-directory.sh DLL NM OBJDUMP: points the delay-load import directory of a DLL that GNU
# ld linked against a dlltool delay-import library (-y) at that library's descriptor. ld 2.40
# writes the descriptor but leaves the directory empty, as other linkers don't; the loader never
# reads it (the delay helper does), but a reader of the file does.
set -eu
dll=$1 nm=$2 objdump=$3
descriptor=$("$nm" "$dll" | awk '/ __DELAY_IMPORT_DESCRIPTOR_/ { print $1; exit }')
[ -n "$descriptor" ] || { echo "$dll: no delay-import descriptor" >&2; exit 1; }
base=$("$objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2; exit }')
magic=$("$objdump" -p "$dll" | awk '$1 == "Magic" { print $2; exit }')
rva=$(( 0x$descriptor - 0x$base ))
lfanew=$(od -An -t u4 -j 60 -N 4 "$dll" | tr -d ' ')
# The optional header follows the signature (4) and the file header (20); its data directories
# start at 96 (PE32) or 112 (PE32+); the delay-load import directory is the 14th, of 8 bytes.
if [ "$magic" = "020b" ]; then first=112; else first=96; fi
at=$(( lfanew + 24 + first + 13 * 8 ))
bytes() {  # the little-endian bytes of a 32-bit number, as printf escapes
  n=$1 out=""
  for _ in 1 2 3 4; do out="$out\\$(printf '%03o' $(( n % 256 )))"; n=$(( n / 256 )); done
  printf '%s' "$out"
}
# One descriptor of 32 bytes; the reader stops at the directory's size.
printf "$(bytes $rva)$(bytes 32)" | dd of="$dll" bs=1 seek=$at conv=notrunc status=none
