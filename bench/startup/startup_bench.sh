#!/usr/bin/env bash
# startup_bench.sh [driver options]: on a fresh Xvfb display, starts the release app and a bare
# web view (bare_webview.c, built here: one GTK window, one WebKitGTK view, a one-line page) in
# turn, several times each, and prints their medians side by side: time to the page's first log
# line against the bare view's load, idle memory of the whole process tree, and idle CPU (the app
# open and folded, the bare view as it sits). CORVANE_APP names another executable (default
# build/release/corvane); CORVANE_BEFORE names an earlier build to measure in the same turns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
app=${CORVANE_APP:-$top/build/release/corvane}
if [ ! -x "$app" ]; then
  echo "startup: $app is missing; run scripts/build release first" >&2
  exit 2
fi
app=$(realpath "$app")   # each run starts in a home of its own
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bare view draws the way the app's view does (composited as WebKit chooses, a see-through
# window of the same size), so the difference is the app's own.
gcc -O2 -o "$work/bare_webview" "$here/bare_webview.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
before=()
if [ -n "${CORVANE_BEFORE:-}" ]; then before=(--before "$CORVANE_BEFORE"); fi
"$top/tests/support/with-xvfb" /usr/bin/python3 "$here/startup_bench.py" --app "$app" "${before[@]}" \
  --bare "$work/bare_webview --transparent --size 1180x520" --cpu --runs 5 "$@"
