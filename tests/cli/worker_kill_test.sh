#!/bin/sh
# A worker of list --check killed from Linux (SIGKILL, kill_worker.sh) while eight sweeps run, at
# its start-up (where Wine's CreateProcess, which waits for it, fails) and at points after: every
# row is as in a run without the kill but the killed worker's, which may say that the worker
# ended, and the run ends with the same exit code. The kills start the moment the worker's
# command line shows, several times each, since where a kill lands is the machine's to decide.
# Usage: worker_kill_test.sh WINE_RUN CTRLSCOPE_CLI KILL_WORKER
set -u
wine_run=$1 cli=$2 kill_worker=$3
fail() { echo "FAILED: $*"; exit 1; }
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

work=$(mktemp -d /tmp/ctrlscope-worker-kill.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
check() { "$wine_run" "$cli" list --check --csv --jobs 8 >"$work/out" 2>"$work/err"; }

check; clean_rc=$?
[ "$clean_rc" -eq 3 ] || fail "list --check: exit code $clean_rc, not 3 (the demo plain control has no library): $(cat "$work/err")"
sort "$work/out" >"$work/clean"
[ "$(wc -l <"$work/clean")" -gt 4 ] || fail "list --check gave too few rows: $(cat "$work/clean")"

runs=0 killed=0
for delay in 0 0 0 0 0 0 0 0 0 0 0.002 0.002 0.002 0.002 0.002 0.005 0.02 0.05 0.1; do
  runs=$((runs + 1))
  marker="$work/killed-$runs"
  sh "$kill_worker" "$(windows "$cli")" "$delay" "$marker" &
  killer=$!
  check; rc=$?
  kill "$killer" 2>/dev/null; wait "$killer" 2>/dev/null
  [ -e "$marker" ] && killed=$((killed + 1))
  what="run $runs, killed $delay s after the worker appeared"
  [ "$rc" -eq "$clean_rc" ] || fail "$what: exit code $rc: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "$what: said $(cat "$work/err")"
  sort "$work/out" >"$work/faulted"
  [ "$(wc -l <"$work/faulted")" -eq "$(wc -l <"$work/clean")" ] || fail "$what: rows were lost: $(cat "$work/out")"
  differing=$(comm -13 "$work/clean" "$work/faulted")
  [ "$(printf '%s' "$differing" | grep -c .)" -le 1 ] || fail "$what: more than the killed worker's row differs: $differing"
  [ -z "$differing" ] || printf '%s' "$differing" | grep -q ',crashed,.*,the worker process ended,' ||
    fail "$what: the killed worker's row says $differing"
done
[ "$killed" -ge $((runs * 2 / 3)) ] || fail "only $killed of $runs kills found their worker"
echo "$runs runs, $killed kills, every row as without the kill but the killed worker's"
