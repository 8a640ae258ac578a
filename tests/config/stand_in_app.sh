#!/usr/bin/env bash
# A stand-in for the desktop app, for testing the start-up benchmark driver: it starts a child
# that stays (as WebKit's helper processes do), logs the page's line after STAND_IN_DELAY
# seconds, and waits. STAND_IN_MODE=exit ends before the line; silent never logs it.
# Its pids go to STAND_IN_PIDS so the test can check that nothing outlives the driver.
sleep 600 &
echo "$$ $!" >>"${STAND_IN_PIDS:-/dev/null}"
echo "[corvane] starting" >&2
sleep "${STAND_IN_DELAY:-0.2}"
case "${STAND_IN_MODE:-ok}" in
  exit) echo "[corvane] Corvane를 시작하지 못했어요" >&2; exit 3 ;;
  silent) ;;
  *) echo "[corvane] ui: 페이지를 불러왔어요" >&2 ;;
esac
wait
