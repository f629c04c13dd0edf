#!/bin/sh
# Runs a Windows program under Wine (WINEPREFIX and the rest set by the caller), and once more
# when Wine could not start it at all: now and then, on a busy machine, Wine answers
# "Application could not be started" (on standard output) before the program has run. The
# output goes through files, which are passed on as they grow, and not through pipes, which
# Wine's helper processes could hold open. What Wine writes to standard error for the program
# and the programs it starts stays in its file, which WINE_START_ERRORS names to the program,
# so that a test can read back Wine's traces of a program it started (tests/driver/wine_output.h);
# the class traces that the tests ask for are not passed on.
# Usage: wine-start.sh PROGRAM [ARGUMENTS...]
. "$(dirname "$0")/wine-locale.sh"
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
trap 'exit 143' TERM INT
export WINE_START_ERRORS="$errors"
exec 3<&0  # a program started in the background would read /dev/null otherwise
for attempt in 1 2; do
  : >"$output"
  : >"$errors"
  wine "$@" <&3 3<&- >"$output" 2>"$errors" &
  program=$!
  tail -n +1 -s 0.05 --pid="$program" -f "$errors" | grep -v --line-buffered '^[0-9a-f]*:trace:class:' >&2 &
  tail -n +1 -s 0.05 --pid="$program" -f "$output"
  wait "$program"; rc=$?
  wait  # for the rest of standard error
  if [ "$rc" -ne 0 ] && [ "$attempt" -eq 1 ] && head -n 1 "$output" | grep -q '^Application could not be started'; then
    echo "wine-start.sh: Wine could not start $1; starting it once more" >&2
    continue
  fi
  exit "$rc"
done
