#!/bin/bash
# Holds two runs of tools/compare-outputs.sh to each other, file for file and byte for byte,
# but for the time a list was collected. Prints each case that differs; exits 1 when one does.
# Usage: diff-outputs.sh BEFORE AFTER
set -u
before="$1"; after="$2"; differ=0; compared=0
normal() { sed 's/"collected": "[^"]*"/"collected": ""/' "$1"; }
for file in "$before"/[0-9]*.out "$before"/[0-9]*.err "$before"/[0-9]*.rc; do
  name=$(basename "$file")
  [ -f "$after/$name" ] || continue  # a case the other run left out
  compared=$((compared + 1))
  if ! cmp -s <(normal "$file") <(normal "$after/$name"); then
    n=${name%%.*}
    echo "differs: $name: $(sed -n "$((10#$n))p" "$before/cases")"
    differ=1
  fi
done
echo "$compared files compared"
exit $differ
