#!/usr/bin/python3
"""The open island at rest: what the app and its web process use over REST_S seconds after an
answer, the ask field focused and the pointer left on it, in the real app under Xvfb (run it
through tests/support/with-xvfb): rest_cpu.py APP FAKE_CLAUDE XPOINT_C [RUNS].

A fake Claude Code answers one question typed into the ask box with about 3 KB of Markdown in 20
pieces (as app_memory.py has it). The reading starts SETTLE_S after the answer's end: the caret
stops blinking after the desktop's gtk-cursor-blink-timeout (GTK's 10 s, unset here) without a key
or click, and the page's motions have ended. Each run is a fresh app; prints every run and the
median, and the goal line."""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
sys.path.insert(0, os.path.join(TOP, "bench", "support"))
sys.path.insert(0, os.path.join(TOP, "ui", "test", "webkit"))
from goal import Goals  # noqa: E402
from app_memory import PIECES, answer_text  # noqa: E402
from real_app import AgentApp  # noqa: E402
from webproc import cpu_ms  # noqa: E402

REST_S = 60
SETTLE_S = 16
GOAL_PCT = 1.0


def one_run(app_path, fake, xpoint, number):
    text = answer_text(1)
    cut = -(-len(text) // PIECES)
    steps = []
    for i in range(PIECES):
        steps += [{"text": text[i * cut:(i + 1) * cut]}, {"sleep_ms": 20}]
    with AgentApp(app_path, fake, xpoint, None, f"rest-cpu-{number}") as app:
        app.start([steps + [{"result": text}]])
        app.unfold()
        app.ask_until_read("question 1")
        app.wait_log(f"답 끝 ({len(text)}자)", timeout=120)
        time.sleep(SETTLE_S)
        web, pid = app.web_processes(), app.proc.pid
        w0, a0 = sum(cpu_ms(p) for p in web), cpu_ms(pid)
        time.sleep(REST_S)
        web_pct = (sum(cpu_ms(p) for p in web) - w0) / REST_S / 10
        app_pct = (cpu_ms(pid) - a0) / REST_S / 10
    print(f"rest cpu: run {number}: the open island at rest, the ask field focused: web process {web_pct:.2f} %, "
          f"app {app_pct:.2f} %, together {web_pct + app_pct:.2f} % of a CPU over {REST_S} s", flush=True)
    return web_pct, app_pct


def main():
    app_path, fake, xpoint = map(os.path.abspath, sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    readings = [one_run(app_path, fake, xpoint, n) for n in range(1, runs + 1)]
    web = statistics.median(r[0] for r in readings)
    app = statistics.median(r[1] for r in readings)
    both = statistics.median(r[0] + r[1] for r in readings)
    print(f"rest cpu: medians of {runs}: web process {web:.2f} %, app {app:.2f} %", flush=True)
    goals = Goals(indent="")
    goals.check(f"the open island at rest after an answer, the ask field focused, app and web process together, "
                f"under {GOAL_PCT:g} % of a CPU over {REST_S} s", f"{both:.2f} % (median of {runs})", both < GOAL_PCT)
    return goals.exit_status()


if __name__ == "__main__":
    sys.exit(main())
