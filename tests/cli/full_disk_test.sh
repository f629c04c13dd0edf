#!/bin/sh
# idl --output on a disk that fills while the file is written (a tmpfs of 64 KiB with one page
# left): the run fails with the platform's reason, an existing FILE keeps its content and no
# partial or temporary file is left; with room again, FILE is replaced whole.
# Usage: full_disk_test.sh WINE_RUN CTRLSCOPE_CLI LIBRARY
set -u
wine_run=$1 cli=$2 library=$3
fail() { echo "FAILED: $*"; exit 1; }
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

disk=$(mktemp -d /tmp/ctrlscope-full-disk.XXXXXX) && work=$(mktemp -d /tmp/ctrlscope-full-disk-run.XXXXXX) || exit 1
trap 'umount "$disk" 2>/dev/null; rmdir "$disk"; rm -rf "$work"' EXIT
mount -t tmpfs -o size=64k,mode=0777 tmpfs "$disk" || fail "a tmpfs could not be mounted (the test needs root)"

"$wine_run" "$cli" idl "$(windows "$library")" >"$work/expected.idl" 2>"$work/err" || fail "idl: $(cat "$work/err")"
[ "$(wc -c <"$work/expected.idl")" -gt 4096 ] || fail "the IDL is too short to fill the disk"

printf 'the IDL from before\r\n' >"$disk/gallery.idl"
cp "$disk/gallery.idl" "$work/before.idl"
head -c $((14 * 4096)) /dev/zero >"$disk/filler"  # 16 pages: 1 for the file, 14 here, 1 free

for file in gallery.idl new.idl; do
  "$wine_run" "$cli" idl "$(windows "$library")" --output "$(windows "$disk/$file")" >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 1 ] || fail "$file: exit code $rc on a full disk, not 1"
  [ ! -s "$work/out" ] || fail "$file: wrote to standard output"
  grep -q "the file could not be written: the disk is full" "$work/err" || fail "$file: said $(cat "$work/err")"
  cmp -s "$disk/gallery.idl" "$work/before.idl" || fail "$file: the existing file changed"
  left=$(ls -A "$disk" | sort | tr '\n' ' ')
  [ "$left" = "filler gallery.idl " ] || fail "$file: the disk holds $left"
done

rm "$disk/filler"
"$wine_run" "$cli" idl "$(windows "$library")" --output "$(windows "$disk/gallery.idl")" >"$work/out" 2>"$work/err" ||
  fail "with room again: $(cat "$work/err")"
cmp -s "$disk/gallery.idl" "$work/expected.idl" || fail "with room again, the file is not the IDL"
[ "$(ls -A "$disk")" = "gallery.idl" ] || fail "with room again, the disk holds $(ls -A "$disk")"
