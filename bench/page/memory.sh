#!/usr/bin/env bash
# memory.sh [ANSWERS]: builds the page and measures the web process's memory over ANSWERS answers
# (150 by default) in WebKitGTK on a throw-away X display (memory.py says how), with the island open
# and then with each answer ending while it is folded, each mode in CORVANE_MEMORY_RUNS runs side by
# side (3 by default); fails when either goal is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
(cd "$top/ui" && npm run --silent build -- --logLevel warn)
status=0
for mode in open folded; do
  NO_AT_BRIDGE=1 "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/memory.py" "$top/ui/dist" "${1:-150}" "$mode" ||
    status=1
done
exit $status
