#!/usr/bin/env bash
# second_launch_bench.sh [driver options]: on a fresh Xvfb display, starts the release app once
# and launches it again and again, as a user's key bound to `corvane` does: how long each second
# launch takes to return, beside when the page shows the island open and when the island holds
# the keyboard, and how long `corvane --version` takes. CORVANE_APP names another executable
# (default build/release/corvane); CORVANE_BEFORE names an earlier build to measure in turn.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
if [ ! -x "$app" ]; then
  echo "second launch: $app is missing; run scripts/build release first" >&2
  exit 2
fi
before=()
if [ -n "${CORVANE_BEFORE:-}" ]; then before=(--before "$(realpath "$CORVANE_BEFORE")"); fi
"$top/tests/support/with-xvfb" /usr/bin/python3 "$here/second_launch_bench.py" --app "$(realpath "$app")" "${before[@]}" "$@"
