#!/bin/sh
# Runs every example that ctrlscope-cli's help gives, as a user would type it into cmd, in the
# Wine prefix of WINEPREFIX: each command's examples in the order of the program's --help, in
# one scratch folder, so that a later example reads the files that an earlier one wrote. An
# example fails when it exits with 1 or 2 (a failure or a usage error), or with 3 where no
# check or doctor was asked for.
# Usage: run-help-examples.sh CLI FOLDER   (both as Windows names them, CLI without blanks)
set -eu
cli="$1"
folder="$2"
fail() { echo "$*" >&2; exit 1; }

wine cmd /c "mkdir $folder" >/dev/null 2>&1 || true
commands=$(wine "$cli" --help | tr -d '\r' | sed -n '/^Commands:/,/^$/p' | awk 'NF > 1 { print $1 }')
[ -n "$commands" ] || fail "$cli --help lists no commands"
ran=0
for command in $commands; do
  examples=$(wine "$cli" "$command" --help | tr -d '\r' | sed -n '/^Examples:/,$p' | sed '1d; s/^ *//')
  [ -n "$examples" ] || fail "$command --help gives no examples"
  printf '%s\n' "$examples" | while IFS= read -r example; do
    line="$cli${example#ctrlscope-cli}"
    case "$line" in *">"*) ;; *) line="$line >NUL" ;; esac
    rc=0
    wine cmd /c "cd /d $folder && $line" </dev/null || rc=$?
    case "$rc:$example" in
      0:*) ;;
      3:*" --check"*) ;;
      3:"ctrlscope-cli doctor "*) ;;  # a step that failed is what doctor is asked to find
      3:"ctrlscope-cli report "*) ;;  # so is a control with a problem on a report's page
      *) fail "the example \"$example\" exited with $rc" ;;
    esac
  done
  ran=$((ran + $(printf '%s\n' "$examples" | wc -l)))
done
echo "$ran examples of ctrlscope-cli's help ran"
