#!/bin/sh
# Makes PREFIX-bench, a copy of the project's prefix in which the benchmark registers the
# interfaces of a developer's machine, keeping them out of the prefix that the tests use.
set -eu
prefix="$1"
bench="$prefix-bench"
[ -f "$bench/system.reg" ] && exit 0
mkdir -p "$bench"
cp -a "$prefix/drive_c" "$prefix/dosdevices" "$prefix/system.reg" "$prefix/user.reg" "$prefix/userdef.reg" "$bench/"
[ -f "$prefix/.update-timestamp" ] && cp -a "$prefix/.update-timestamp" "$bench/"
exit 0
