#!/bin/sh
# Prints which folders of the program include which: for each folder, the other folders that its
# files include ("#include "folder/..."), each with the number of such includes; then the
# folders that reach themselves through others (a cycle), if any.
# Usage: tools/include-graph.sh [FOLDER...]   (the program's folders unless given)
set -eu
cd "$(dirname "$0")/.."
folders="${*:-common discovery registration typelib present app cli bench}"
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for from in $folders; do
  [ -d "$from" ] || continue
  grep -rhoE '^#include "[a-z_]+/' --include='*.cpp' --include='*.h' "$from" |
    sed -E 's/^#include "([a-z_]+)\//\1/' | grep -vx "$from" | sort | uniq -c |
    awk -v from="$from" '{print from, $2, $1}' >>"$edges" || true
  included=$(awk -v from="$from" '$1 == from {printf "%s%s (%s)", sep, $2, $3; sep=", "}' "$edges")
  printf '%s -> %s\n' "$from" "${included:-nothing}"
done
awk '{reach[$1, $2] = 1; node[$1] = node[$2] = 1}
     END {
       for (k in node) for (i in node) for (j in node)
         if (reach[i, k] && reach[k, j]) reach[i, j] = 1
       for (i in node) if (reach[i, i]) cycle = cycle (cycle ? ", " : "") i
       if (cycle) print "in a cycle: " cycle
     }' "$edges"
