#!/bin/sh
# Run by run-program.sh on a display without a window manager:
#   take-screenshot.sh BIN-DIR OUTPUT.png CONTROL [LINE]
# ctrlscope_show.exe opens the program, shows CONTROL's library and prints where the dialog
# lies; the picture is taken from the screen, then the helper is told to close the program.
set -eu
. "$(dirname "$0")/wine-locale.sh"
bin="$1"
shot="$2"
control="${3:-}"
line="${4:-}"
# The demo control whose library shows every kind of type, with a method's report below.
if [ -z "$control" ]; then control="Demo Gallery Control"; [ -n "$line" ] || line="AddShape"; fi
work=$(mktemp -d)
app_key='HKCU\Software\Wine\AppDefaults\ctrlscope.exe'
font_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
font=$(ls /usr/share/wine/fonts/marlett.ttf 2>/dev/null || true)
if "$bin/wine-run" reg query "$font_key" /v "Marlett (TrueType)" >/dev/null 2>&1; then font=""; fi
app_settings=""
if "$bin/wine-run" reg query "$app_key" >/dev/null 2>&1; then app_settings=kept; fi
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$app_settings" ] || "$bin/wine-run" reg delete "$app_key" /f >/dev/null 2>&1 || true
  [ -z "$font" ] || "$bin/wine-run" reg delete "$font_key" /v "Marlett (TrueType)" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# With no window manager to frame the window, Wine draws the caption and the frame itself, with
# the caption buttons' glyphs from the Marlett font, which Debian's Wine doesn't register. Both
# settings last only while the picture is taken.
[ -n "$app_settings" ] || "$bin/wine-run" reg add "$app_key\\X11 Driver" /v Decorated /d N /f >/dev/null 2>&1
[ -z "$font" ] || "$bin/wine-run" reg add "$font_key" /v "Marlett (TrueType)" /d "Z:$(echo "$font" | tr / '\\')" /f >/dev/null 2>&1

mkfifo "$work/input"
"$bin/wine-run" "$bin/ctrlscope_show.exe" "$control" "$line" <"$work/input" >"$work/output" 2>"$work/errors" &
helper=$!
exec 3>"$work/input"

# Waits up to two minutes for the helper to report the dialog, or to give up.
tries=0
while ! grep -q '^dialog ' "$work/output" 2>/dev/null; do
  if ! kill -0 "$helper" 2>/dev/null || [ $tries -ge 1200 ]; then
    echo "the dialog did not show the library of \"$control\":" >&2
    cat "$work/errors" >&2
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
set -- $(grep '^dialog ' "$work/output" | tr -d '\r')
import -window root -crop "${4}x${5}+${2}+${3}" +repage "$shot"

echo close >&3
exec 3>&-
wait "$helper" || { echo "the program did not close cleanly:" >&2; cat "$work/output" "$work/errors" >&2; exit 1; }
echo "screenshot of the dialog with \"$control\" selected: $shot"
