#!/usr/bin/env bash
# memory.sh [ANSWERS]: builds the page and measures the web process's memory over ANSWERS answers
# (150 by default) in WebKitGTK on a throw-away X display (memory.py says how); fails when the goal
# is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
(cd "$top/ui" && npm run --silent build -- --logLevel warn)
NO_AT_BRIDGE=1 "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/memory.py" "$top/ui/dist" "${1:-150}"
