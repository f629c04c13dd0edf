#!/bin/sh
# Checks that every relative link and image of every Markdown file under ROOT (or of the files
# and folders under ROOT that follow it) names a file that exists inside ROOT, and that a link's #anchor names a heading of the file it points to (as
# GitHub makes anchors of headings). Links in code blocks and code spans are text, not links;
# links with a scheme (https:, mailto:) are not followed. Prints one line per broken link,
# FILE:LINE: TARGET: why, and exits 1 when there is one; 0 when every link resolves.
# Usage: check-doc-links.sh ROOT [FILE_OR_FOLDER...]   (each relative to ROOT)
set -eu
root=$(cd "$1" && pwd -P)
shift
[ $# -gt 0 ] || set -- .
fail=0
list=$(mktemp)
trap 'rm -f "$list"' EXIT INT TERM
broken() { echo "$1:$2: $3: $4"; fail=1; }

# The anchors of a Markdown file, one a line: its headings lower-cased, with every character but
# letters, digits, blanks, '-' and '_' dropped and blanks made '-'; a repeated one gets -1, -2.
anchors() {
  awk '
    /^ ? ? ?(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^#+ / {
      text = $0; sub(/^#+ +/, "", text); sub(/ +#* *$/, "", text)
      text = tolower(text); gsub(/[^a-z0-9 _-]/, "", text); gsub(/ /, "-", text)
      n = seen[text]++; print (n ? text "-" n : text)
    }' "$1"
}

# Every link target of a Markdown file: LINE<TAB>TARGET, outside code blocks and code spans.
targets() {
  awk '
    /^ ? ? ?(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0; gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^)]*\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3); line = substr(line, RSTART + RLENGTH)
        sub(/^ *</, "", target); sub(/>? *$/, "", target); sub(/ +"[^"]*"$/, "", target)
        print NR "\t" target
      }
      while (match(line, /^ *\[[^]]+\]: +[^ ]+/)) {
        target = substr(line, RSTART, RLENGTH); sub(/^ *\[[^]]+\]: +/, "", target); line = ""
        print NR "\t" target
      }
    }' "$1"
}

files=$(cd "$root" && find "$@" -name '*.md' -type f | sed 's,^\./,,' | sort)
[ -n "$files" ] || { echo "check-doc-links: no Markdown file under $root" >&2; exit 1; }
for file in $files; do
  dir=$(dirname "$root/$file")
  tab=$(printf '\t')
  targets "$root/$file" > "$list"
  while IFS="$tab" read -r line target; do
    case "$target" in
      "") broken "$file" "$line" "(empty)" "a link without a target"; continue ;;
      [a-zA-Z]*:*) continue ;;  # a scheme: https:, mailto:
      /*) broken "$file" "$line" "$target" "an absolute path, which no zip holds"; continue ;;
    esac
    path=${target%%#*}
    anchor=""
    case "$target" in *"#"*) anchor=${target#*#} ;; esac
    if [ -n "$path" ]; then
      resolved=$(realpath -m "$dir/$path")
      case "$resolved/" in
        "$root"/*) ;;
        *) broken "$file" "$line" "$target" "outside $root"; continue ;;
      esac
      [ -e "$resolved" ] || { broken "$file" "$line" "$target" "no such file"; continue; }
    else
      resolved="$root/$file"
    fi
    if [ -n "$anchor" ]; then
      case "$resolved" in
        *.md) anchors "$resolved" | grep -qxF "$anchor" ||
                broken "$file" "$line" "$target" "no heading makes the anchor #$anchor" ;;
        *) broken "$file" "$line" "$target" "an anchor into a file that isn't Markdown" ;;
      esac
    fi
  done < "$list"
done
exit "$fail"
