#!/usr/bin/env bash
# startup_bench.sh [driver options]: starts the release app several times on a fresh Xvfb display
# and prints the median time to the page's first log line and the idle memory of the whole
# process tree. CORVANE_APP names another executable (default build/release/corvane).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
if [ ! -x "$app" ]; then
  echo "startup: $app is missing; run scripts/build release first" >&2
  exit 2
fi
exec "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/startup_bench.py" --app "$app" "$@"
