#!/bin/sh
# Writes the release: OUT_DIR/ctrlscope-VERSION-windows.zip with each architecture's installed
# programs in x64/ and x86/, the README, the licence, the changelog and the user's docs/ (all of
# docs/ but development.md, which is for building from source), and OUT_DIR/SHA256SUMS beside it.
# The README's part between its "repository only" marks is for those who clone the repository,
# and is left out of the zip's README. Both build trees must be built.
# Usage: make-dist.sh BUILD_DIR OUT_DIR
set -eu
build="$1"
mkdir -p "$2"
out=$(cd "$2" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
header="$build/x86_64/generated/ctrlscope_version.h"
version=$(sed -n 's/^#define CTRLSCOPE_VERSION "\(.*\)"$/\1/p' "$header" 2>/dev/null || true)
[ -n "$version" ] || { echo "make-dist: no version in $header (build first)" >&2; exit 1; }
zip="ctrlscope-$version-windows.zip"

stage=$(mktemp -d "$build/dist-stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM
cmake --install "$build/x86_64" --prefix "$stage/x64" --strip >/dev/null
cmake --install "$build/i686" --prefix "$stage/x86" --strip >/dev/null
sed '/^<!-- repository only -->$/,/^<!-- end of repository only -->$/d' "$source/README.md" > "$stage/README.md"
cp "$source/LICENSE" "$source/CHANGELOG.md" "$stage/"
cp -R "$source/docs" "$stage/docs"
rm -f "$stage/docs/development.md"
rm -f "$out/$zip" "$out/SHA256SUMS"
(cd "$stage" && cmake -E tar cf "$out/$zip" --format=zip x64 x86 docs README.md LICENSE CHANGELOG.md)
(cd "$out" && sha256sum "$zip" > SHA256SUMS)
echo "$out/$zip"
