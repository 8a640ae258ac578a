"""Second-launch benchmark driver: the app runs, folded; each round launches it again to open the
island and once more to fold it. For each opening launch it measures, from the moment the launch
is started (CLOCK_MONOTONIC, the clock the app's keyboard lines carry):
  - when the launch returns (it has handed over to the running app and ended),
  - when the page says the island shows (its "view … → …" line),
  - when the island holds the keyboard (the app's "섬이 키보드를 받았어요 (monotonic … ms)" line);
and the folding launches' return alike, and `--version`'s. Prints every round, the medians with
their minimum and maximum, and the goal: a second launch returns within 50 ms (median).
With --before, an earlier build is measured the same way after the app, for comparison. With
--wm, mutter runs as the X11 window manager and a window of the user's (tests/shell/wayland/
target_window.py) holds the keyboard before each opening launch, so the island's keyboard is
measured as a desktop gives it.

Usage: python3 second_launch_bench.py --app PATH [--before PATH] [--runs N] [--timeout S] [--wm]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/support"))
from proc_tree import stop_tree, throwaway_env  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from goal import Goals  # noqa: E402

GOAL_MS = 50.0
VIEW = re.compile(r"ui: view (\S+) → (\S+)")
KEYBOARD = re.compile(r"섬이 키보드를 받았어요 \(monotonic ([0-9.]+) ms\)")


class Log:
    """The app's standard error, each line with the monotonic time it was read at."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self.lock:
                self.lines.append((time.monotonic() * 1000, raw.decode("utf-8", "replace").rstrip("\n")))

    def since(self, index):
        with self.lock:
            return self.lines[index:]

    def size(self):
        with self.lock:
            return len(self.lines)


def wait_for(log, start, pick, timeout):
    """The first (time, match) after line `start` for which pick(line) matches, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for at, line in log.since(start):
            found = pick(line)
            if found:
                return at, found
        time.sleep(0.01)
    return None


def launch_ms(program, env, home, args=()):
    started = time.monotonic() * 1000
    subprocess.run([program, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, cwd=home, timeout=60)
    return started, time.monotonic() * 1000 - started


TARGET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/shell/wayland/target_window.py")


def start_window_manager(env):
    wm = subprocess.Popen(["mutter", "--x11", "--replace", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True)
        if "window id" in probe.stdout:
            return wm
        if wm.poll() is not None:
            break
        time.sleep(0.1)
    wm.kill()
    raise RuntimeError("mutter --x11 did not take the screen")


def focus_ins(path):
    try:
        with open(path) as f:
            return sum(line.strip() == "focus in" for line in f)
    except OSError:
        return 0


def measure(program, runs, timeout, with_wm=False):
    home = tempfile.mkdtemp(prefix="corvane-second-launch-")
    proc = wm = user = None
    out = {"return": [], "fold_return": [], "open": [], "keyboard": [], "version": []}
    try:
        env = throwaway_env(home)
        if with_wm:
            wm = start_window_manager(env)
        proc = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=env, cwd=home, start_new_session=True)
        log = Log(proc.stderr)
        # A fresh profile opens the island at start: once it shows, a launch folds it.
        if not wait_for(log, 0, lambda l: (m := VIEW.search(l)) and m.group(2) != "hidden" and m, timeout):
            raise RuntimeError("the page never showed the island after the start")
        mark = log.size()
        launch_ms(program, env, home)
        if not wait_for(log, mark, lambda l: (m := VIEW.search(l)) and m.group(2) == "hidden" and m, timeout):
            raise RuntimeError("the first launch never folded the island")
        user_log = os.path.join(home, "user-window.log")
        if with_wm:
            user = subprocess.Popen(["/usr/bin/python3", TARGET, "user-window", "#3366cc", user_log],
                                    env={**env, "GDK_BACKEND": "x11"}, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for i in range(runs):
            time.sleep(0.5)   # the folding settles
            if with_wm:
                limit = time.monotonic() + timeout
                while focus_ins(user_log) < i + 1 and time.monotonic() < limit:
                    time.sleep(0.02)
                if focus_ins(user_log) < i + 1:
                    raise RuntimeError("the user's window did not get the keyboard back")
            mark = log.size()
            started, took = launch_ms(program, env, home)
            shown = wait_for(log, mark, lambda l: (m := VIEW.search(l)) and m.group(2) != "hidden" and m, timeout)
            held = wait_for(log, mark, KEYBOARD.search, timeout)
            out["return"].append(took)
            out["open"].append(shown[0] - started if shown else None)
            out["keyboard"].append(float(held[1].group(1)) - started if held else None)
            time.sleep(0.5)   # the unfolding settles
            mark = log.size()
            _, fold_took = launch_ms(program, env, home)
            out["fold_return"].append(fold_took)
            wait_for(log, mark, lambda l: (m := VIEW.search(l)) and m.group(2) == "hidden" and m, timeout)
            _, version_took = launch_ms(program, env, home, ["--version"])
            out["version"].append(version_took)
            shown_text = f"{out['open'][-1]:.0f} ms" if shown else "never"
            held_text = f"{out['keyboard'][-1]:.0f} ms" if held else "not reported (it kept the keyboard)"
            print(f"  round {i + 1}: launch returned in {took:.1f} ms; island shown at {shown_text}, "
                  f"keyboard held at {held_text}; folding launch {fold_took:.1f} ms; --version {version_took:.1f} ms",
                  flush=True)
        return out
    finally:
        if proc is not None:
            stop_tree(proc)
            proc.stderr.close()
        for other in (user, wm):
            if other is not None:
                other.kill()
                other.wait()
        shutil.rmtree(home, ignore_errors=True)


def summary(values):
    seen = [v for v in values if v is not None]
    if not seen:
        # Without a window manager or a window of the user's, nothing takes the keyboard from the
        # island between rounds, so it never gains it anew.
        return "not reported (the island kept the keyboard throughout)"
    missing = len(values) - len(seen)
    return (f"median {statistics.median(seen):.1f} ms (min {min(seen):.1f}, max {max(seen):.1f})"
            + (f", not seen in {missing}" if missing else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--before")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--wm", action="store_true")
    a = parser.parse_args()
    goals = Goals()
    sides = [("app", a.app)] + ([("before", a.before)] if a.before else [])
    for name, program in sides:
        print(f"{name} ({program}), {a.runs} rounds{', mutter --x11 and a window of the user' + chr(39) + 's' if a.wm else ''}:",
              flush=True)
        got = measure(program, a.runs, a.timeout, a.wm)
        print(f"  {name}: opening launch returns: {summary(got['return'])}", flush=True)
        print(f"  {name}: the page shows the island: {summary(got['open'])} after the launch started", flush=True)
        print(f"  {name}: the island holds the keyboard: {summary(got['keyboard'])} after the launch started", flush=True)
        print(f"  {name}: folding launch returns: {summary(got['fold_return'])}", flush=True)
        print(f"  {name}: --version returns: {summary(got['version'])}", flush=True)
        if name == "app":
            median = statistics.median(got["return"] + got["fold_return"])
            goals.check(f"a second launch returns within {GOAL_MS:.0f} ms (median of opening and folding launches)",
                        f"{median:.1f} ms", median <= GOAL_MS)
    sys.exit(goals.exit_status())


if __name__ == "__main__":
    main()
