#!/bin/sh
# Harvests every DLL and OCX of a Wine prefix's system folders (System32 with the 64-bit program,
# SysWOW64 with the 32-bit one through the 64-bit program's companion) in a copy of the prefix,
# compares the copy's registry before and after, and counts what happened: registered, failed,
# crashed, stalled, not loaded, no DllRegisterServer, and how many wrote keys outside the class
# registration or past the redirection.
# Usage: harvest-system-dlls.sh PREFIX CLI64 OUTDIR
set -eu
. "$(dirname "$0")/wine-locale.sh"
prefix="$1"; cli="$2"; out="$3"
mkdir -p "$out"
out=$(cd "$out" && pwd)
copy="$out/prefix"
win() { printf 'Z:%s' "$1" | tr / '\\'; }
WINEPREFIX="$copy" wineserver -k 2>/dev/null || true
rm -rf "$copy"; mkdir -p "$copy"
cp -a "$prefix/drive_c" "$prefix/dosdevices" "$prefix/system.reg" "$prefix/user.reg" "$prefix/userdef.reg" "$copy/"
export WINEPREFIX="$copy" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine reg export HKLM "$(win "$out/before-hklm.reg")" /y >/dev/null 2>&1 || true
wine reg export HKCU "$(win "$out/before-hkcu.reg")" /y >/dev/null 2>&1 || true
: >"$out/results.txt"
for folder in system32 syswow64; do
  for file in "$copy/drive_c/windows/$folder"/*.dll "$copy/drive_c/windows/$folder"/*.ocx; do
    [ -f "$file" ] || continue
    name="C:\\windows\\$folder\\$(basename "$file")"
    rc=0
    timeout 120 wine "$cli" harvest "$name" --json --timeout 20 >"$out/one.json" 2>"$out/one.err" || rc=$?
    err=$(tr -d '\r' <"$out/one.err" | tr '\n' ' ')
    also=$(grep -c '"alsoWritten": \[\]' "$out/one.json" || true)
    past=$(grep -c '"pastRedirection": \[\]' "$out/one.json" || true)
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$folder" "$(basename "$file")" "$rc" "$also" "$past" "$err" >>"$out/results.txt"
  done
done
wine reg export HKLM "$(win "$out/after-hklm.reg")" /y >/dev/null 2>&1 || true
wine reg export HKCU "$(win "$out/after-hkcu.reg")" /y >/dev/null 2>&1 || true
wineserver -k 2>/dev/null || true
for folder in system32 syswow64; do
  awk -F'\t' -v f="$folder" '$1 == f {
      n++
      if ($6 ~ /exports no DllRegisterServer/) none++
      else if ($3 == 0) { ok++; if ($4 == 0) outside++; if ($5 == 0) past++ }
      else if ($6 ~ /DllRegisterServer failed/) failed++
      else if ($6 ~ /crashed/) crashed++
      else if ($6 ~ /within the timeout/) stalled++
      else if ($6 ~ /doesn.t load/) unloaded++
      else other++
    }
    END { printf "%s: %d files, %d without DllRegisterServer, %d registered (%d wrote outside the class registration, %d past the redirection), %d failed, %d crashed, %d stalled, %d did not load, %d other\n",
          f, n, none, ok, outside, past, failed, crashed, stalled, unloaded, other }' "$out/results.txt"
done
for root in hklm hkcu; do
  if cmp -s "$out/before-$root.reg" "$out/after-$root.reg"; then echo "$root: the same before and after"
  else echo "$root: differs: $(diff "$out/before-$root.reg" "$out/after-$root.reg" | grep -c '^[<>]') lines"; fi
done
