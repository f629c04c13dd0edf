#!/bin/bash
# Runs a broad set of the console program's command lines with one build of it in one prefix,
# and keeps what each wrote (standard output, standard error, exit code) in OUTDIR, so that two
# builds' outputs can be held byte for byte to each other with `diff -r`.
# The command lines are made from the prefix (its system folders' libraries, its classes) and
# written to OUTDIR/cases; give a run's cases file to another run so that both run the same.
# Usage: compare-outputs.sh EXE PREFIX OUTDIR [CASES]
#   e.g. tools/with-display.sh build/wineprefix tools/compare-outputs.sh \
#          build/x86_64/ctrlscope-cli.exe build/wineprefix /tmp/after /tmp/before/cases
#        diff -r /tmp/before /tmp/after
set -eu
exe=$(realpath "$1"); prefix=$(realpath "$2"); out="$3"; cases="${4:-}"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
mkdir -p "$out"
windows="$prefix/drive_c/windows"

if [ -z "$cases" ]; then
  cases="$out/cases"
  {
    help() { printf '%s\n' "$*"; }
    help --help; help /?; help -h; help --version; help ""
    for c in show idl dump list libs find probe doctor diff compat; do
      help "$c --help"; help "$c /?"; help "--help $c"
    done
    # Usage errors: each command's checks, and the parser's own.
    cat <<'EOF'
lst
SHOW C:\windows\system32\stdole2.tlb
frobnicate
--vresion
--json
list --josn
list --chek
show --foo
show --foo C:\windows\system32\stdole2.tlb
list --view x86
list --view=
list --view 0x20
list --view=032
list --view
list --timeout 5
list --probe --timeout -1
list --probe --timeout nan
list --probe --timeout inf
list --probe --timeout 0
list --probe --timeout=
list --csv --json
list --json=yes
list extra
list --jobs 4
list --check --jobs 0
list --check --jobs 65
list --check --jobs x
list --probe --jobs 099
list --check --jobs
list --bench-without-static-steps --josn
libs --jobs 2
libs --check --jobs 0
libs --json --csv
libs --view 16
libs --check --jobs 3 --view 99
libs --chek
find
find a b
find x --jobs 0
find x --view 63
find x --csv
probe
probe a b
probe {00000000-0000-0000-0000-000000000000} --timeout abc
probe {00000000-0000-0000-0000-000000000000} --timeout -5
probe {00000000-0000-0000-0000-000000000000} --view 32
doctor
doctor x --view 3
doctor x --view Both
doctor x --timeout 3
doctor x --create --timeout 0
doctor x --create --timeout=
doctor x --jobs 2
show
diff a.json
diff
diff a b c
compat a
compat a b --strict=1
show C:\windows\system32\stdole2.tlb again
idl C:\windows\system32\stdole2.tlb --output
idl C:\windows\system32\stdole2.tlb --output ""
dump C:\windows\system32\stdole2.tlb --output=
show C:\windows\system32
probe C:\windows\system32
show -- --no-such-control
worker
show --json --json C:\windows\system32\stdole2.tlb
list --help --josn
list --josn --help
EOF
    # The lists in every form, the libraries, and names found.
    for view in "" " --view 32" " --view 64"; do
      for form in "" " --json" " --csv"; do
        help "list$view$form"; help "list$view$form --check --quiet"; help "libs$view$form"
        help "libs$view$form --check --quiet --jobs 3"
      done
      help "list$view --probe --quiet --timeout 5"; help "list$view --probe --json --quiet --jobs 2 --timeout 5"
      help "list$view --check --probe --csv --quiet"
      for pattern in StdFont '*Color*' 'I*Disp*' nothing-at-all '{00020400-0000-0000-C000-000000000046}' \
                     '{00000000-0000-0000-0000-000000000000}'; do
        help "find $pattern$view --quiet"; help "find $pattern$view --json --quiet"
      done
    done
    # Every library in the system folders, by its path in both.
    for folder in system32 syswow64; do
      for file in $(grep -l -a -E 'MSFT|SLTG' "$windows/$folder"/* 2>/dev/null | sort); do
        name="C:\\windows\\$folder\\$(basename "$file")"
        help "show $name"; help "show $name --reports"; help "show $name --json"
        help "idl $name"; help "dump $name"
        help "compat $name $name"; help "compat $name $name --json --strict"
      done
      # The rest of the folder, a sample: files that hold no library.
      ls "$windows/$folder" | sort | awk 'NR % 15 == 0' | while read -r f; do
        help "show C:\\windows\\$folder\\$f"
      done
    done
    # The classes of the prefix: names, ProgIDs, CLSIDs; doctor, probe and show of a sample.
    regedit_export="$out/classes.reg"
    wine regedit /E "C:\\ctrlscope-compare-classes.reg" "HKEY_CLASSES_ROOT\\CLSID" >/dev/null 2>&1 || true
    iconv -f UTF-16LE -t UTF-8 "$prefix/drive_c/ctrlscope-compare-classes.reg" 2>/dev/null | tr -d '\r' \
      | grep -E '^\[HKEY_CLASSES_ROOT\\CLSID\\\{[0-9A-Fa-f-]+\}\]$' | sed 's/.*\\//; s/\]$//' | sort -u \
      > "$regedit_export" || true
    rm -f "$prefix/drive_c/ctrlscope-compare-classes.reg"
    awk 'NR % 12 == 1' "$regedit_export" | head -120 | while read -r clsid; do
      help "doctor $clsid"; help "doctor $clsid --json --view 32"; help "doctor $clsid --view 64"
      help "show $clsid"
    done
    awk 'NR % 60 == 1' "$regedit_export" | head -25 | while read -r clsid; do
      help "doctor $clsid --create --timeout 10"; help "doctor $clsid --create --json --view both"
      help "probe $clsid --timeout 10"; help "probe $clsid --json"
    done
    for target in "Demo Gallery Control" "demo gallery control" StdFont StdPicture "no such control" \
                  "C:\\windows\\system32\\oleaut32.dll" "C:\\windows\\system32\\stdole2.tlb" \
                  "{00020430-0000-0000-C000-000000000046}" "{00020430-0000-0000-C000-000000000046}#2.0" \
                  "{00020430-0000-0000-C000-000000000046}#9.9" "{0BE35203-8F91-11CE-9DE3-00AA004BB851}" \
                  "Scripting.Dictionary" "Shell.Explorer" "htmlfile" "C:\\missing.dll"; do
      for c in show doctor "doctor --create" probe idl dump; do help "$c \"$target\""; done
    done
  } > "$cases"
fi
[ "$(realpath "$cases")" = "$(realpath -m "$out/cases")" ] || cp "$cases" "$out/cases"

# One case: its arguments split as the shell splits them, "" kept as an empty argument.
run_case() {
  set -f
  n="$1"; shift
  eval "set -- $(printf '%s' "$*" | sed 's/\\/\\\\/g')"
  cd "$out/work"
  wine "$exe" "$@" >"$out/$n.out" 2>"$out/$n.err" </dev/null; echo $? >"$out/$n.rc"
}
mkdir -p "$out/work"
awk '{ printf "%05d\t%s\n", NR, $0 }' "$out/cases" > "$out/numbered"
export exe out
export -f run_case
# Several cases at once: none of them writes to the prefix, and each writes its own files.
tr '\n' '\0' < "$out/numbered" | xargs -0 -P "${COMPARE_JOBS:-6}" -n 1 bash -c \
  'IFS="$(printf "\t")" read -r n line <<<"$1"; run_case "$n" "$line"' _
rm -rf "$out/work"
echo "$(wc -l < "$out/numbered") cases in $out"
