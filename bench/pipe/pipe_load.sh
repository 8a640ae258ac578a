#!/usr/bin/env bash
# pipe_load.sh [CLIENTS CALLS]: the release app's tool pipe on a fresh Xvfb display, with CLIENTS
# tool servers (default 64) each making CALLS read_file calls (default 1,000) while a turn is held
# open; prints the rate, p50 and p99 of the calls and the app's descriptors, threads and memory
# before and after, and fails when a call is lost or crossed, p99 passes 10x p50 or the levels do
# not come back. The ctest entry reliability_pipe_load runs the same at a reduced size.
# CORVANE_APP and CORVANE_FAKE_CLAUDE name other executables.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
fake=${CORVANE_FAKE_CLAUDE:-$(dirname "$app")/fake_claude}
for program in "$app" "$fake"; do
  if [ ! -x "$program" ]; then
    echo "pipe_load: $program is missing; run scripts/build release first" >&2
    exit 2
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
NO_AT_BRIDGE=1 "$top/tests/support/with-xvfb" /usr/bin/python3 "$top/tests/reliability/pipe_load.py" \
  "$app" "$fake" "$top/tests/ui/support/xpoint.c" "$out" load "${1:-64}" "${2:-1000}"
