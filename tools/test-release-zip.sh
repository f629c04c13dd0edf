#!/bin/sh
# The release as a Windows user gets it: makes the zip in a scratch folder of the build, checks
# it against its SHA256SUMS and that it holds the programs and documents alone, unpacks it into
# a new Wine prefix in which nothing of the project is registered, checks that every relative
# link and image of every Markdown file in it resolves inside it, and there opens and closes
# the dialog of both architectures and runs ctrlscope-cli where the zip holds it: --version, list
# and every example of its help.
# Usage: test-release-zip.sh BUILD_DIR VERSION
set -eu
build="$1"
version="$2"
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/wine-locale.sh"
scratch="$build/release-test"
prefix="$build/wineprefix-release"
zip="ctrlscope-$version-windows.zip"
fail() { echo "$*" >&2; exit 1; }

rm -rf "$scratch"
"$tools/make-dist.sh" "$build" "$scratch" >/dev/null
[ -f "$scratch/$zip" ] || fail "make-dist.sh wrote no $zip"
(cd "$scratch" && sha256sum -c SHA256SUMS) || fail "the zip does not match its SHA256SUMS"

entries=$(cd "$scratch" && cmake -E tar tf "$zip" | sed 's,/$,,')
for entry in $entries; do
  case "$entry" in
    x64|x86|x64/ctrlscope.exe|x86/ctrlscope.exe|x64/ctrlscope-cli.exe|x86/ctrlscope-cli.exe) ;;
    README.md|LICENSE|CHANGELOG.md|docs|docs/commands) ;;
    docs/development.md) fail "the zip holds $entry, which is for building from source" ;;
    docs/*.md|docs/commands/*.md|docs/*.png) ;;
    *) fail "the zip holds $entry, which is not for release" ;;
  esac
done
for entry in x64/ctrlscope.exe x86/ctrlscope.exe README.md LICENSE CHANGELOG.md \
    docs/commands/README.md docs/dialog.md docs/screenshot.png; do
  printf '%s\n' "$entries" | grep -qx "$entry" || fail "the zip lacks $entry"
done

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
[ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; }
rm -rf "$prefix"
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1
wineserver -w
mkdir "$prefix/drive_c/ctrlscope"
(cd "$prefix/drive_c/ctrlscope" && cmake -E tar xf "$scratch/$zip")
grep -q 'repository only' "$prefix/drive_c/ctrlscope/README.md" &&
  fail "the zip's README holds the part for those who clone the repository"
"$tools/check-doc-links.sh" "$prefix/drive_c/ctrlscope" >&2 ||
  fail "a link of the zip's Markdown files names nothing in the zip (above)"

# A display of its own, so that these windows cover none of the other tests' windows.
# shellcheck disable=SC2016
(unset DISPLAY; "$tools/with-display.sh" "$prefix" sh -c '
  set -eu
  for arch in x64 x86; do
    wine "$1" "C:\\ctrlscope\\$arch\\ctrlscope.exe"
    [ -f "$2/$arch/ctrlscope-cli.exe" ] || continue
    cli="C:\\ctrlscope\\$arch\\ctrlscope-cli.exe"
    said=$(wine "$cli" --version) || { echo "$arch: ctrlscope-cli --version failed" >&2; exit 1; }
    case "$said" in *"$3"*) ;; *) echo "$arch: ctrlscope-cli --version said: $said" >&2; exit 1 ;; esac
    wine "$cli" list >/dev/null || { echo "$arch: ctrlscope-cli list failed" >&2; exit 1; }
    "$4/run-help-examples.sh" "$cli" "C:\\examples\\$arch" || { echo "$arch: an example of the help failed" >&2; exit 1; }
  done' sh "$build/x86_64/ctrlscope_open_close.exe" "$prefix/drive_c/ctrlscope" "$version" "$tools")
