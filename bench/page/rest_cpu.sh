#!/usr/bin/env bash
# rest_cpu.sh [RUNS]: the open island at rest after an answer, the ask field focused, in the real
# app under Xvfb: the app and the web process's CPU over 60 s (rest_cpu.py says how); fails when
# the goal is missed. Needs the release tree's program and fake agent (scripts/bench builds them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/release"
NO_AT_BRIDGE=1 exec "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/rest_cpu.py" "$build/corvane" \
  "$build/fake_claude" "$top/tests/ui/support/xpoint.c" "${1:-3}"
