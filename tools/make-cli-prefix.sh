#!/bin/sh
# Makes PREFIX-cli, a copy of the project's prefix for the console program's tests, which
# register controls, libraries and kill bits of their own there and list every control.
# Usage: make-cli-prefix.sh PREFIX
set -eu
prefix="$1"
state="1 $(cat "$prefix/.demo-controls" 2>/dev/null || true)"
"$(dirname "$0")/copy-prefix.sh" "$prefix" "$prefix-cli" "$state" || exit 0
printf '%s\n' "$state" > "$prefix-cli/.copied-from"
