#!/usr/bin/env bash
# app_round_trip.sh [ROUNDS CALLS]: a tools/call round trip through the release app in a held turn
# on a fresh Xvfb display, against a do-nothing C server answering the same call (see
# app_round_trip.py). CORVANE_APP and CORVANE_FAKE_CLAUDE name other executables.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
fake=${CORVANE_FAKE_CLAUDE:-$(dirname "$app")/fake_claude}
stub=$(dirname "$app")/bench/tools/floor/tool_server_stub
for program in "$app" "$fake" "$stub"; do
  if [ ! -x "$program" ]; then
    echo "app_round_trip: $program is missing; run scripts/build release first" >&2
    exit 2
  fi
done
NO_AT_BRIDGE=1 "$top/tests/support/with-xvfb" /usr/bin/python3 "$here/app_round_trip.py" \
  "$app" "$fake" "$top/tests/ui/support/xpoint.c" "$stub" "$@"
