#!/bin/sh
# Runs a Windows program under Wine (WINEPREFIX and the rest set by the caller), and once more
# when Wine could not start it at all: now and then, on a busy machine, Wine answers
# "Application could not be started" (on standard output) before the program has run. The
# output goes through a file, which is passed on as it grows, and not through a pipe, which
# Wine's helper processes could hold open.
# Usage: wine-start.sh PROGRAM [ARGUMENTS...]
. "$(dirname "$0")/wine-locale.sh"
output=$(mktemp)
trap 'rm -f "$output"' EXIT
trap 'exit 143' TERM INT
exec 3<&0  # a program started in the background would read /dev/null otherwise
for attempt in 1 2; do
  : >"$output"
  wine "$@" <&3 3<&- >"$output" &
  program=$!
  tail -n +1 -s 0.05 --pid="$program" -f "$output"
  wait "$program"; rc=$?
  if [ "$rc" -ne 0 ] && [ "$attempt" -eq 1 ] && head -n 1 "$output" | grep -q '^Application could not be started'; then
    echo "wine-start.sh: Wine could not start $1; starting it once more" >&2
    continue
  fi
  exit "$rc"
done
