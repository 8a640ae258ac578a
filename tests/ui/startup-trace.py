"""startup-trace.py APP: the real app under Xvfb (run it through tests/support/with-xvfb) marks its
start-up steps for the benchmark only when asked to. With CORVANE_STARTUP_TRACE=1 each step is
marked once, on the monotonic clock, in the order start-up takes them, and the page's own timings
arrive once it has loaded; without the variable not one mark is written."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import stop_tree, throwaway_env  # noqa: E402

MARK = "[corvane] startup: "
# The steps every start takes, in the order it takes them.
IN_ORDER = ["main", "app module loaded", "configuration built", "GTK started", "web context made",
            "runtime started", "loop running", "web view made", "load asked for", "setup hook starts",
            "setup hook done", "load committed", "first page message received"]


def start(app, traced, wait_for):
    home = tempfile.mkdtemp(prefix="corvane-trace-")
    env = throwaway_env(home)
    if traced:
        env["CORVANE_STARTUP_TRACE"] = "1"
    log_path = os.path.join(home, "app.log")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                env=env, cwd=home, start_new_session=True)
    try:
        deadline = time.monotonic() + 90
        while True:
            with open(log_path, errors="replace") as f:
                text = f.read()
            if wait_for in text:
                return text.splitlines()
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"startup-trace: no '{wait_for}' in the app's log:\n{text}")
            time.sleep(0.1)
    finally:
        stop_tree(proc)
        shutil.rmtree(home, ignore_errors=True)


def main():
    app = sys.argv[1]
    failures = []
    started = time.monotonic() * 1000
    lines = start(app, True, "page: load event")  # the page's timings come last
    marks = {}
    for line in lines:
        if not line.startswith(MARK):
            continue
        clock, _, what = line[len(MARK):].partition(" ms ")
        marks.setdefault(what, []).append(float(clock))
    for what in IN_ORDER:
        if len(marks.get(what, [])) != 1:
            failures.append(f"'{what}' marked {len(marks.get(what, []))} times, not once")
    times = [marks[w][0] for w in IN_ORDER if len(marks.get(w, [])) == 1]
    if times != sorted(times):
        failures.append("the steps are not marked in start-up order: "
                        + ", ".join(f"{w} {marks[w][0]:.0f}" for w in IN_ORDER if w in marks))
    if times and not started <= times[0] <= time.monotonic() * 1000:
        failures.append(f"'main' at {times[0]:.0f} ms is not on this test's monotonic clock ({started:.0f} ms)")
    if not any(w.startswith("served corvane://app/index.html") for w in marks):
        failures.append("no page file was marked as served")
    if not any(w.startswith("page: document interactive") for w in marks):
        failures.append("the page's own timings never arrived")

    quiet = start(app, False, "[corvane] ui: ")
    if any(line.startswith(MARK) for line in quiet):
        failures.append("marks were written without CORVANE_STARTUP_TRACE")
    if failures:
        sys.exit("startup-trace:\n  " + "\n  ".join(failures))
    print(f"startup-trace: {len(IN_ORDER)} steps marked once each, in order; silent when not asked")


if __name__ == "__main__":
    main()
