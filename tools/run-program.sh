#!/bin/sh
# Opens ctrlscope in the project's Wine prefix.
#   tools/run-program.sh PREFIX BUILD/ARCH/ctrlscope.exe [CONTROL [LINE]]
# With a display it simply runs the program. Without one it runs it under Xvfb, selects a
# control (the demo gallery control unless CONTROL names another) so that its library is shown,
# selects LINE of the lower tree (for the gallery, its method AddShape), saves a PNG screenshot of the dialog beside the
# build trees, says where it is, and closes the program.
set -eu
prefix="$1"
exe="$2"
control="${3:-}"
line="${4:-}"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-locale.sh"
bin=$(cd "$(dirname "$exe")" && pwd)

if [ -n "${DISPLAY:-}" ]; then
  exec "$here/with-display.sh" "$prefix" "$bin/wine-run" "$exe"
fi
shot="$(dirname "$bin")/screenshot.png"
exec "$here/with-display.sh" "$prefix" "$here/take-screenshot.sh" "$bin" "$shot" "$control" "$line"
