#!/usr/bin/env bash
# typewriter.sh [RUNS]: the built page in Debian's Chromium, its script run without the JIT as the
# app's web view runs it, types out a 200 KB answer and a 2 KB one that each arrive in one piece,
# alternating, RUNS times each (default 3); prints per size the medians of the typing time, the
# frames drawn and the time per frame (median, 95th percentile, longest), and the 200 KB / 2 KB
# ratio of the time per frame. CORVANE_BEFORE names another built page folder (ui/dist of an
# earlier checkout) to measure in the same turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
(cd "$top/ui" && npm run --silent build -- --logLevel warn)
exec node "$here/typewriter.mjs" "$top" "${1:-3}"
