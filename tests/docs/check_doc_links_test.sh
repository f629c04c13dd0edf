#!/bin/sh
# The link check of the docs finds what is broken and only that: a tree of Markdown files with
# one link of each kind, good and broken, checked by tools/check-doc-links.sh, whose lines must
# be the broken ones exactly; the same tree without them passes.
# Usage: check_doc_links_test.sh SOURCE_DIR
set -eu
check="$1/tools/check-doc-links.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
fail() { echo "$*" >&2; exit 1; }

mkdir -p "$scratch/zip/docs/commands"
cat > "$scratch/zip/README.md" <<'MD'
# Tool

## `list --json`: the row's schema

[index](docs/commands/README.md) [schema](#list---json-the-rows-schema) ![picture](docs/shot.png)
[second part](docs/commands/README.md#second-part-1) [web](https://example.com/x.md) [mail](mailto:a@b)
[titled](docs/commands/README.md "the commands") `[in a code span](nowhere.md)`

```text
[in a code block](nowhere.md)
```
MD
cat > "$scratch/zip/docs/commands/README.md" <<'MD'
# The commands

## Second part

## Second part

[back](../../README.md#tool) [schema](../../README.md#list---json-the-rows-schema)
MD
: > "$scratch/zip/docs/shot.png"
"$check" "$scratch/zip" > "$scratch/out" 2>&1 || fail "a tree without broken links fails: $(cat "$scratch/out")"

cat >> "$scratch/zip/docs/commands/README.md" <<'MD'
[missing](harvest.md) [no anchor](#third-part) ![missing picture](../report.png)
[outside](../../../elsewhere/README.md) [absolute](/etc/hosts) [not markdown](../shot.png#top)
[reference]: missing-reference.md
MD
rc=0
"$check" "$scratch/zip" > "$scratch/out" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "broken links exit with $rc, not 1"
cat > "$scratch/expected" <<EOF2
docs/commands/README.md:8: harvest.md: no such file
docs/commands/README.md:8: #third-part: no heading makes the anchor #third-part
docs/commands/README.md:8: ../report.png: no such file
docs/commands/README.md:9: ../../../elsewhere/README.md: outside $scratch/zip
docs/commands/README.md:9: /etc/hosts: an absolute path, which no zip holds
docs/commands/README.md:9: ../shot.png#top: an anchor into a file that isn't Markdown
docs/commands/README.md:10: missing-reference.md: no such file
EOF2
diff "$scratch/expected" "$scratch/out" || fail "the check's lines differ from the broken links (above)"

# Only the files given are checked; their links still resolve against the root.
"$check" "$scratch/zip" README.md > "$scratch/out" 2>&1 || fail "README.md alone fails: $(cat "$scratch/out")"
echo "the link check finds each broken link and nothing else"
