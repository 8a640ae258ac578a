"""idle-cpu.py APP [FAKE_CLAUDE XPOINT_C]: the real app under Xvfb (run it through
tests/support/with-xvfb) costs next to no CPU while nothing happens. A fresh profile unfolds the
island with the provider chooser; once its aura has settled, the whole process tree may use less
than 0.5 s of CPU in 10 s. A second launch folds it; once folded, less than 0.2 s in 10 s. The
pointer stays where Xvfb put it.

With a fake Claude Code, the island open after a short answer, the ask field focused and the
pointer left over the island: once the caret has stopped blinking (the desktop's gtk-cursor-blink-timeout, 2 s
here), less than 0.4 s in 10 s, and the caret shows, still, in every one of eight screenshots.
A blinking caret kept both processes drawing: 0.7 to 1.3 s in 10 s.

Over that same window the app process itself (the web process aside) wakes fewer than 150 times:
its hover watcher waits for a still pointer's next move instead of polling it, where the polls
woke it about 380 times in 10 s. A count of wakes, not of CPU time, holds on a loaded machine.

These bound a defect, they are not a measurement (scripts/bench measures): an animation left
running in a hidden layer cost 9 s of CPU in 10 s, an endless breath in the open island 2 to 3 s.
Folded, the hover watcher's polls alone take 0.04 to 0.06 s on a busy virtual machine, so the
bounds leave room for a loaded one."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import cpu_between, process_tree, tree_cpu  # noqa: E402
from real_app import ASK, AgentApp, RealApp  # noqa: E402

WINDOW_S = 10.0
OPEN_SETTLE_S = 12.0    # the aura's two breaths and its rest take 10 s from the unfolding
FOLDED_SETTLE_S = 10.0  # folding stops every motion at once; the page's memory settles after
OPEN_LIMIT_S = 0.5
FOLDED_LIMIT_S = 0.2
FOCUSED_LIMIT_S = 0.4
FOCUSED_WAKES = 150
BLINK_TIMEOUT_S = 2
# The caret's rest starts after the desktop's timeout; the page's last answer motions end too.
FOCUSED_SETTLE_S = BLINK_TIMEOUT_S + 6.0
ANSWER = "**Done.** The quick brown fox jumps over the lazy dog.\n\n- one\n- two\n"
# The ask field, on the screen: a caret is a column of bright pixels at its start.
FIELD = (640, 160, 140, 80)   # x, y, width, height: below the answer, left of the buttons
CARET_RUN = 10
SHOT_GAPS_S = (0.1, 0.3, 0.2, 0.45, 0.15, 0.35, 0.25, 0.0)


def wakes(pid):
    """How often each of the process's threads has gone to sleep and woken since it started."""
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        out[task] = int(line.split()[1])
        except OSError:
            pass
    return out


def measure(proc, what, limit, failures, wake_limit=None):
    before, woken = tree_cpu(proc.pid), wakes(proc.pid)
    time.sleep(WINDOW_S)
    after = tree_cpu(proc.pid)
    if wake_limit is not None:
        counts = {task: n - woken.get(task, 0) for task, n in wakes(proc.pid).items()}
        total = sum(counts.values())
        busiest = sorted(counts.items(), key=lambda kv: -kv[1])[:4]
        print(f"idle-cpu: {what}: the app woke {total} times in {WINDOW_S:g} s (busiest threads {busiest}); "
              f"limit {wake_limit}", flush=True)
        if total >= wake_limit:
            failures.append(f"{what}: the app woke {total} times in {WINDOW_S:g} s (limit {wake_limit})")
    used = cpu_between(before, after)
    names = {}
    for pid in process_tree(proc.pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                names[pid] = f.read().strip()
        except OSError:
            pass
    parts = ", ".join(f"{names.get(pid, pid)} {cpu_between(before, after, pid):.2f} s"
                      for pid in sorted({key[0] for key in after}))
    print(f"idle-cpu: {what}: {used:.2f} s of CPU in {WINDOW_S:g} s ({parts}); limit {limit} s", flush=True)
    if used >= limit:
        failures.append(f"{what}: {used:.2f} s (limit {limit} s)")


def caret_shown(app):
    """Whether the ask field shows a caret: a column of CARET_RUN bright pixels in FIELD."""
    x, y, w, h = FIELD
    out = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                         env=app.env, capture_output=True, text=True, check=True).stdout
    bright = set()
    for line in out.splitlines()[1:]:
        where, _, colour = line.partition(":")
        rgb = [int(v) for v in colour.split("(", 1)[1].split(")", 1)[0].split(",")[:3]]
        if min(rgb) >= 200:
            bright.add(tuple(int(v) for v in where.split(",")))
    return any(all((cx, cy + k) in bright for k in range(CARET_RUN)) for cx, cy in bright)


def focused_after_answer(app_path, fake, xpoint, failures):
    with AgentApp(app_path, fake, xpoint, None, "idle-cpu-focused") as app:
        folder = os.path.join(app.home, ".config", "gtk-3.0")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(f"[Settings]\ngtk-cursor-blink-timeout={BLINK_TIMEOUT_S}\n")
        app.start([[{"text": ANSWER}, {"result": ANSWER}]])
        app.unfold()
        app.ask_until_read("question 1")
        app.wait_log(f"답 끝 ({len(ANSWER)}자)")
        time.sleep(FOCUSED_SETTLE_S)
        measure(app.proc, "open after an answer, the ask field focused", FOCUSED_LIMIT_S, failures, FOCUSED_WAKES)
        # Uneven gaps, over more than a blink's cycle (1.2 s), so no rhythm of the screenshots
        # matches a blink's.
        shots = []
        for gap in SHOT_GAPS_S:
            shots.append(caret_shown(app))
            time.sleep(gap)
        print(f"idle-cpu: the caret at rest, in {len(shots)} screenshots over {sum(SHOT_GAPS_S):.1f} s: {shots}",
              flush=True)
        if not all(shots):
            failures.append(f"the caret at rest showed in {sum(shots)} of {len(shots)} screenshots, expected all")


def main():
    failures = []
    with RealApp(sys.argv[1], None, "idle-cpu") as app:
        app.launch()
        app.wait_log("view hidden → home")
        time.sleep(OPEN_SETTLE_S)
        measure(app.proc, "open and idle", OPEN_LIMIT_S, failures)

        # A second launch toggles the running island.
        app.second_launch()
        app.wait_log("view home → hidden")
        time.sleep(FOLDED_SETTLE_S)
        measure(app.proc, "folded", FOLDED_LIMIT_S, failures)
    if len(sys.argv) > 3:
        focused_after_answer(*sys.argv[1:4], failures)
    if failures:
        sys.exit("idle-cpu: too busy while idle: " + "; ".join(failures))


if __name__ == "__main__":
    main()
