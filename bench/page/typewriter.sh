#!/usr/bin/env bash
# typewriter.sh [RUNS]: the built page types out a 200 KB answer and a 2 KB one that each arrive
# in one piece, alternating, RUNS times each (default 3), in Debian's Chromium and in WebKitGTK (the
# app's engine, on a throw-away X display), both running the page's script without the JIT as the
# app does; prints per engine and size the medians of the typing time, the frames drawn and the
# time per frame (median, 95th percentile, longest), and the 200 KB / 2 KB ratio of the time per
# frame. CORVANE_BEFORE names another built page folder (ui/dist of an earlier checkout) to
# measure in the same turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
(cd "$top/ui" && npm run --silent build -- --logLevel warn)
node "$here/typewriter.mjs" "$top" "${1:-3}"
before=()
if [ -n "${CORVANE_BEFORE:-}" ]; then before=("$CORVANE_BEFORE"); fi
NO_AT_BRIDGE=1 "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/typewriter_webkit.py" "$top/ui/dist" "${1:-3}" "${before[@]}"
