#!/usr/bin/env bash
# app-shots.sh APP OUT_DIR: screenshots of the real app under Xvfb (run it through
# tests/support/with-xvfb): the capsule and the unfolded island, in the dark and the paper theme.
# A fresh profile has no provider, so the island first unfolds with the chooser; a second launch
# folds it, the pointer in the top strip brings the capsule, a click unfolds it, and clicks in the
# settings pane switch the theme. Positions follow the island's fixed geometry on a 1920 px screen.
set -euo pipefail
app=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
xpoint=$(mktemp)
gcc -O2 -o "$xpoint" "$here/support/xpoint.c" -lX11 -lXtst
log=$(mktemp)
"$app" 2>"$log" &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -f "$xpoint" "$log"' EXIT

count() { grep -c -- "$1" "$log" || true; }
wait_log() { # waits until the app's log has more lines matching $1 than $2
  for _ in $(seq 1 900); do   # generous: a loaded machine starts a second launch slowly
    if [ "$(count "$1")" -gt "$2" ]; then return 0; fi
    sleep 0.1
  done
  echo "app-shots: no '$1' in the log" >&2
  cat "$log" >&2
  exit 1
}
shot() { sleep 1.5; import -window root -crop 1000x420+460+0 "$out/app-$1.png"; }

left=$(( (1920 - 1180) / 2 ))   # the window sits at the top centre
centre=$(( left + 590 ))

fold() {
  local n; n=$(count 'view home → hidden')
  "$app" >/dev/null 2>&1 || true     # a second launch toggles
  wait_log 'view home → hidden' "$n"
}
capsule() {
  local n; n=$(count 'view hidden → capsule')
  "$xpoint" "$centre" 300 && sleep 0.3
  "$xpoint" "$centre" 2               # rest in the reveal strip
  wait_log 'view hidden → capsule' "$n"
}
unfold() {
  local n; n=$(count 'view capsule → home')
  "$xpoint" "$centre" 18 click
  wait_log 'view capsule → home' "$n"
}

wait_log 'view hidden → home' 0       # the first start unfolds with the provider chooser
fold
for theme in dark paper; do
  capsule
  shot "capsule-$theme"
  unfold
  shot "home-$theme"
  if [ "$theme" = dark ]; then
    "$xpoint" "$centre" 18 escape      # closes the chooser, so the settings sit right under the ask bar
    sleep 0.8
    "$xpoint" $(( centre + 300 - 8 - 15 - 1 )) 18 click     # the settings button, right end of the head
    sleep 1.2
    "$xpoint" $(( centre + 300 - 170 )) 281 click          # "Paper", the first theme segment, under the connection group
    sleep 0.6
  fi
  fold
done
grep 'ui: ' "$log" | sed 's/^/app-shots: /'
