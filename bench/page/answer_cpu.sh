#!/usr/bin/env bash
# answer_cpu.sh [ANSWERS]: what an answer costs the web process in the real app under Xvfb beside a
# bare web view given the same markup, the open island at rest, and two long answers
# (answer_cpu.py says how); fails when a goal is missed. Needs the release tree's program and fake
# agent (scripts/bench builds them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/release"
NO_AT_BRIDGE=1 exec "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/answer_cpu.py" "$build/corvane" \
  "$build/fake_claude" "$top/tests/ui/support/xpoint.c" "${1:-20}"
