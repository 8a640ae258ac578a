#!/usr/bin/env bash
# A stand-in for the desktop app, for testing the start-up benchmark driver: it starts a child
# that stays (as WebKit's helper processes do), logs the page's line after STAND_IN_DELAY
# seconds, and waits. STAND_IN_MODE=exit ends before the line; silent never logs it.
# Its pids go to STAND_IN_PIDS so the test can check that nothing outlives the driver. With
# CORVANE_STARTUP_TRACE set it marks one step, as the app marks its own, just before the line.
sleep 600 &
echo "$$ $!" >>"${STAND_IN_PIDS:-/dev/null}"
echo "[corvane] starting" >&2
sleep "${STAND_IN_DELAY:-0.2}"
case "${STAND_IN_MODE:-ok}" in
  exit) echo "[corvane] Corvane를 시작하지 못했어요" >&2; exit 3 ;;
  silent) ;;
  *)
    if [ -n "${CORVANE_STARTUP_TRACE:-}" ]; then
      echo "[corvane] startup: $(python3 -c 'import time; print(f"{time.monotonic() * 1000:.1f}")') ms page is due" >&2
    fi
    echo "[corvane] ui: 페이지를 불러왔어요" >&2 ;;
esac
wait
