"""idle-cpu.py APP: the real app under Xvfb (run it through tests/support/with-xvfb) costs next to
no CPU while nothing happens. A fresh profile unfolds the island with the provider chooser; once
its aura has settled, the whole process tree may use less than 0.5 s of CPU in 10 s. A second
launch folds it; once folded, less than 0.2 s in 10 s. The pointer stays where Xvfb put it.

These bound a defect, they are not a measurement (scripts/bench measures): an animation left
running in a hidden layer cost 9 s of CPU in 10 s, an endless breath in the open island 2 to 3 s.
Folded, the hover watcher's polls alone take 0.04 to 0.06 s on a busy virtual machine, so the
bounds leave room for a loaded one."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import cpu_between, process_tree, tree_cpu  # noqa: E402
from real_app import RealApp  # noqa: E402

WINDOW_S = 10.0
OPEN_SETTLE_S = 12.0    # the aura's two breaths and its rest take 10 s from the unfolding
FOLDED_SETTLE_S = 10.0  # folding stops every motion at once; the page's memory settles after
OPEN_LIMIT_S = 0.5
FOLDED_LIMIT_S = 0.2


def main():
    failures = []
    with RealApp(sys.argv[1], None, "idle-cpu") as app:
        app.launch()
        proc = app.proc

        def idle_cpu(what, limit):
            before = tree_cpu(proc.pid)
            time.sleep(WINDOW_S)
            after = tree_cpu(proc.pid)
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
            print(f"idle-cpu: {what}: {used:.2f} s of CPU in {WINDOW_S:g} s ({parts}); limit {limit} s",
                  flush=True)
            if used >= limit:
                failures.append(f"{what}: {used:.2f} s (limit {limit} s)")

        app.wait_log("view hidden → home")
        time.sleep(OPEN_SETTLE_S)
        idle_cpu("open and idle", OPEN_LIMIT_S)

        # A second launch toggles the running island.
        app.second_launch()
        app.wait_log("view home → hidden")
        time.sleep(FOLDED_SETTLE_S)
        idle_cpu("folded", FOLDED_LIMIT_S)
    if failures:
        sys.exit("idle-cpu: too busy while idle: " + "; ".join(failures))


if __name__ == "__main__":
    main()
