#!/bin/sh
# Holds the console program's folder to its part: cli/ reads the registry and makes COM objects
# only through the layers below it (no Reg* call, no CoCreateInstance, CoGetClassObject or
# QueryInterface of its own), cli/main.cpp declares no command and no option (the table does),
# and every command that a file declares is in the table. Prints what breaks it; exits 1 then.
# Usage: check-cli-layers.sh SOURCE_DIR
set -u
cd "$1/cli" || exit 2
broken=0
calls=$(grep -rnE '\b(Reg[A-Z][A-Za-z]*|CoCreateInstance(Ex)?|CoGetClassObject|QueryInterface)[[:space:]]*\(' \
          --include='*.cpp' --include='*.h' . | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
if [ -n "$calls" ]; then
  printf 'cli/ calls below its line:\n%s\n' "$calls"; broken=1
fi
declared=$(grep -nE 'add_(option|flag|subcommand)|"--[a-z]' main.cpp)
if [ -n "$declared" ]; then
  printf 'cli/main.cpp declares what the table should:\n%s\n' "$declared"; broken=1
fi
for name in $(grep -rhoE '^extern const Command [a-zA-Z]+Command' --include='*.cpp' . | sed -E 's/.* ([a-zA-Z]+)Command$/\1/'); do
  grep -qE "COMMAND\($name\)" command_line/command_table.h || { echo "the command $name is in no table line"; broken=1; }
done
[ "$(grep -rhoE '^extern const Command [a-zA-Z]+Command' --include='*.cpp' . | wc -l)" -gt 0 ] ||
  { echo "no command declared: the check reads the wrong folder"; broken=1; }
exit $broken
