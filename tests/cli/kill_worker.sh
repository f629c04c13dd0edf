#!/bin/sh
# Kills (SIGKILL, from Linux) the first worker of the ctrlscope-cli.exe at the Windows path EXE
# that appears, DELAY seconds after it does, as a kill from outside Wine would; then leaves the
# file MARKER. Run by the console program's tests through Wine, which give Wine's processes no
# other mark to be found by than their command lines.
# Usage: kill_worker.sh EXE DELAY MARKER
exe=$1 delay=$2 marker=$3
end=$(($(date +%s) + 30))
while [ "$(date +%s)" -lt "$end" ]; do
  for arguments in $(grep -lzxF "$exe" /proc/[0-9]*/cmdline 2>/dev/null); do
    grep -qzx worker "$arguments" 2>/dev/null || continue
    sleep "$delay"
    process=${arguments%/cmdline}
    kill -9 "${process#/proc/}" 2>/dev/null && : >"$marker"
    exit 0
  done
  sleep 0.001
done
exit 1
