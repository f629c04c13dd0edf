#!/bin/sh
# Makes PREFIX-scratch, a copy of the project's prefix for the tests that register controls,
# libraries and kill bits of their own and read the whole catalogue (tools/wine-run-scratch.in).
# Usage: make-scratch-prefix.sh PREFIX
set -eu
prefix="$1"
state="1 $(cat "$prefix/.demo-controls" 2>/dev/null || true)"
copied=0
"$(dirname "$0")/copy-prefix.sh" "$prefix" "$prefix-scratch" "$state" || copied=$?
[ "$copied" -eq 3 ] && exit 0  # up to date
[ "$copied" -eq 0 ] || exit "$copied"
printf '%s\n' "$state" > "$prefix-scratch/.copied-from"
