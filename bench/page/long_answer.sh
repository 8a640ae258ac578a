#!/usr/bin/env bash
# long_answer.sh [RUNS]: a 1 MB line and a 500 KB nested list in the real app under Xvfb, each
# beside a bare web view given the same pieces, alternating, RUNS times (long_answer.py says how);
# fails when a goal is missed. Needs the release tree's program and fake agent (scripts/bench
# builds them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/release"
NO_AT_BRIDGE=1 exec "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/long_answer.py" "$build/corvane" \
  "$build/fake_claude" "$top/tests/ui/support/xpoint.c" "${1:-2}"
