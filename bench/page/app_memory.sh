#!/usr/bin/env bash
# app_memory.sh [ANSWERS]: the memory of the web process and of the app process over ANSWERS answers
# (300 by default) in the real app under Xvfb, a fake Claude Code answering through the app's agent
# pipeline (app_memory.py says how), with the island open and then folded, each next question
# asked from the folded island's answer card; fails when any goal is missed. Needs the release tree's program and fake agent (scripts/bench
# builds them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/release"
status=0
for mode in open folded; do
  NO_AT_BRIDGE=1 "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/app_memory.py" "$build/corvane" \
    "$build/fake_claude" "$top/tests/ui/support/xpoint.c" "${1:-300}" "$mode" || status=1
done
exit $status
