#!/usr/bin/env bash
# open_and_type.sh [TRIES]: the release app opened by a second launch while the user types, on each
# headless desktop in turn (X11 with mutter as its window manager, GNOME Shell, KWin, sway): when
# the island holds the keyboard, and where each letter typed 0-300 ms after the launch went. One
# goal line pair per desktop (bench/keyboard/open_and_type.py). CORVANE_APP names another
# executable (default build/release/corvane); CORVANE_DESKTOPS a subset ("x11 sway").
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
fake=$(dirname "$app")/bench-support/bench_agent_fake_claude
if [ ! -x "$app" ] || [ ! -x "$fake" ]; then
  echo "open and type: $app or $fake is missing; run scripts/build release first" >&2
  exit 2
fi
tries=${1:-9}
status=0
for desktop in ${CORVANE_DESKTOPS:-x11 gnome kwin sway}; do
  case $desktop in
    x11) harness=with-x11-mutter ;;
    gnome) harness=with-gnome-shell ;;
    *) harness=with-$desktop ;;
  esac
  echo "== $desktop"
  "$top/tests/support/$harness" /usr/bin/python3 "$here/open_and_type.py" "$desktop" "$app" "$fake" "$tries" || status=1
done
exit $status
