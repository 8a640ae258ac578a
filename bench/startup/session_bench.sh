#!/usr/bin/env bash
# session_bench.sh [driver options]: the release app on a headless sway (GTK's Wayland backend,
# the island a layer surface) beside the same on Xvfb, taking turns: time to the page's first
# log line, and idle CPU and PSS of the whole process tree with the island folded.
# CORVANE_APP names another executable (default build/release/corvane).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
if [ ! -x "$app" ]; then
  echo "session bench: $app is missing; run scripts/build release first" >&2
  exit 2
fi
"$top/tests/support/with-sway" /usr/bin/python3 "$here/session_bench.py" --app "$app" --runs 5 "$@"
