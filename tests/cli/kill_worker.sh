#!/bin/sh
# Kills (SIGKILL, from Linux) the first worker of the ctrlscope-cli.exe at the Windows path EXE
# that its run starts, DELAY seconds after it appears, as a kill from outside Wine would; then
# leaves the file MARKER. Run by the console program's tests through Wine, which give Wine's
# processes no other mark to be found by than their command lines and which doesn't wait for a
# Linux program: so the script kills only while the run it was started for still runs, and only
# a worker that started after that run did, never a worker of the next test's run.
# Usage: kill_worker.sh EXE DELAY MARKER
exe=$1 delay=$2 marker=$3
started() { sed 's/.*) //' "$1/stat" 2>/dev/null | cut -d' ' -f20; }
end=$(($(date +%s) + 30))
run='' since=''
while [ "$(date +%s)" -lt "$end" ]; do
  for arguments in $(grep -lzxF "$exe" /proc/[0-9]*/cmdline 2>/dev/null); do
    process=${arguments%/cmdline}
    if ! grep -qzx worker "$arguments" 2>/dev/null; then
      [ -z "$run" ] && run=$process since=$(started "$process")
      continue
    fi
    [ -n "$run" ] && [ "$(started "$process")" -ge "$since" ] 2>/dev/null || continue
    sleep "$delay"
    [ -e "$run" ] || exit 1
    kill -9 "${process#/proc/}" 2>/dev/null && : >"$marker"
    exit 0
  done
  [ -n "$run" ] && [ ! -e "$run" ] && exit 1
  sleep 0.001
done
exit 1
