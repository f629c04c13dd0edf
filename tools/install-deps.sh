#!/bin/sh
# Installs what the build, the tests and the program need on Debian, when it is missing.
set -eu
packages="cmake ninja-build make g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 googletest libwine-dev nlohmann-json3-dev libcli11-dev
  wine wine64 wine32:i386 fonts-wine fonts-liberation xvfb xauth imagemagick"
# The tests' browser, which opens the pages that report writes.
test_packages="chromium chromium-driver"
missing=""
for p in $packages $test_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $as_root dpkg --add-architecture i386
fi
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
