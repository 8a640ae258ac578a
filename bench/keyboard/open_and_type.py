"""Open and type at once: on one headless desktop, with a window of the user's holding the keyboard
(a small window that records every key it gets), the island is opened by a second launch of the
app while the user types one letter 0, 50, 100, 150, 200 and 300 ms after the launch starts. Each
try measures when the launch returned and when the island held the keyboard (the app's own focus
log lines, on the monotonic clock), and follows every letter: into the user's window, into the
island (the question, sent with Enter once the island holds the keyboard, reaches a fake Claude
Code), or nowhere. A second launch folds the island between tries.

Run under the desktop's harness (bench/keyboard/open_and_type.sh runs every one):
  tests/support/with-sway  python3 bench/keyboard/open_and_type.py sway  APP FAKE_CLAUDE [TRIES]
  tests/support/with-kwin  python3 bench/keyboard/open_and_type.py kwin  APP FAKE_CLAUDE [TRIES]
  tests/support/with-gnome-shell python3 bench/keyboard/open_and_type.py gnome APP FAKE_CLAUDE [TRIES]
  tests/support/with-x11-mutter python3 bench/keyboard/open_and_type.py x11 APP FAKE_CLAUDE [TRIES]

Goal, per desktop: the keyboard held within 150 ms of the launch starting (median), and from then
on every letter in the island, in every try. Then rows of their own: with the island open, a fold
and an opening by two launches 0, 100 and 300 ms apart, and (X11) the copied-text card's Ask; each
must leave the island holding the keyboard in every try (when it held it after the second launch,
or the press, median). The figures measured before the island asked for
the keyboard at once are printed beside."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
WAYLAND_TESTS = os.path.join(TOP, "tests", "shell", "wayland")
sys.path.insert(0, WAYLAND_TESTS)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from goal import Goals  # noqa: E402
from checks import eventually as wait_until, last_view  # noqa: E402
from desktops import XTest, held_after  # noqa: E402

OFFSETS_MS = (0, 50, 100, 150, 200, 300)
LETTERS = "asdfgh"           # one per offset, in order
GOAL_MS = 150
SIGNED_IN = json.dumps({"loggedIn": True, "authMethod": "claude.ai"})
# The same desktops measured before the island asked for the keyboard at once, with the second
# launch loading the desktop libraries before it handed over (a 12-letter word typed 0-300 ms
# after the launch started, three tries each; letters that reached the user's window, of 12).
BEFORE = {
    "kwin": "KWin 5.27: launch returned 278-341 ms, keyboard left the user's window 253-285 ms; "
            "letters to the user's window at 0/100/200/300 ms: 8-12, 6-12, 1-11, 0-8 of 12",
    "gnome": "GNOME Shell 43: launch returned 264-356 ms, keyboard left the user's window about 336-408 ms; "
             "letters to the user's window at 0/100/200/300 ms: 11-12, 8-12, 3-12, 0-12 of 12",
    "sway": "sway 1.7: launch returned 366 ms, keyboard left the user's window 397 ms; "
            "letters to the user's window at 0/100/200/300 ms: 9-11, 7-10, 3-5, 2 of 12",
    "x11": "X11 + mutter: launch returned 387 ms, the island never took the keyboard; "
           "letters to the user's window at 0/100/200/300 ms: 12, 12, 12, 12 of 12",
}
NAMES = {"kwin": "KWin", "gnome": "GNOME Shell", "sway": "sway", "x11": "X11 + mutter"}


def eventually(fn, timeout):
    """As the tests wait, looking every 20 ms: the bench times what it waits for."""
    return wait_until(fn, timeout, step=0.02)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


class Desktop:
    """Who the clients run as, their environment, and the user's keys (key(c): a letter or "\\n")
    and clicks, on the desktop the harness started."""

    def __init__(self, kind):
        self.kind = kind
        self.closing = lambda: None
        if kind == "x11":
            self.root = tempfile.mkdtemp(prefix="corvane-bench-x11-")
            os.chmod(self.root, 0o755)
            self.uid = None
            self.env = {"PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"], "GDK_BACKEND": "x11",
                        "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "NO_AT_BRIDGE": "1", "HOME": self.root}
            xtest = XTest()
            self.key, self.click = xtest.key, xtest.click
            self.wake_keyboard = lambda window_log: None
            self.app_env = lambda: {k: v for k, v in self.env.items() if k != "GDK_BACKEND"}
            return
        import checks
        import desktops
        from real_road import type_text
        self.root, self.uid = checks.ROOT, checks.UID
        desk = desktops.Desktop()
        self.env = desk.env
        self.key = lambda c: type_text(desk.keyboard, c)
        self.click = desk.pointer.click
        self.wake_keyboard = desk.wake_keyboard
        self.app_env = lambda: desk.app_env("bench-app")
        self.closing = desk.close

    def as_user(self, argv):
        return argv if self.uid is None else ["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}",
                                                "--clear-groups", *argv]

    def own(self, path):
        if self.uid is not None:
            for folder, dirs, files in os.walk(path):
                for name in [folder, *(os.path.join(folder, n) for n in dirs + files)]:
                    os.lchown(name, int(self.uid), int(self.uid))

    def shared(self, path, mode=0o755):
        """The file where the clients' uid can read it."""
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        os.chmod(bin_dir, 0o755)
        copy = os.path.join(bin_dir, os.path.basename(path))
        shutil.copy2(path, copy)
        os.chmod(copy, mode)
        return copy


class App:
    """The app in a home of its own with a fake Claude Code signed in as its provider."""

    def __init__(self, d, exe, fake, tries):
        self.d = d
        env = d.app_env()
        home = env["HOME"] if d.uid is not None else os.path.join(d.root, "bench-app")
        os.makedirs(home, exist_ok=True)
        self.env = {**env, "HOME": home, "XDG_DATA_HOME": f"{home}/.local/share",
                    "XDG_CONFIG_HOME": f"{home}/.config", "XDG_CACHE_HOME": f"{home}/.cache"}
        self.scenario = os.path.join(home, "scenario.json")
        with open(self.scenario, "w") as f:
            json.dump({"auth": SIGNED_IN, "replies": [[{"text": "네"}, {"result": "네"}]] * (tries + 4)}, f)
        bin_dir = os.path.join(home, ".local", "bin")
        os.makedirs(bin_dir)
        fake = d.shared(fake)
        with open(os.path.join(bin_dir, "claude"), "w") as f:
            f.write(f"#!/bin/sh\nexec '{fake}' --scenario '{self.scenario}' \"$@\"\n")
        os.chmod(os.path.join(bin_dir, "claude"), 0o755)
        data = os.path.join(self.env["XDG_DATA_HOME"], "kr.corvane.app")
        os.makedirs(data)
        with open(os.path.join(data, "provider.json"), "w") as f:
            json.dump({"provider": "claude"}, f)
        d.own(home)
        d.shared(os.path.join(os.path.dirname(exe), "corvane-app.so"))
        self.exe = d.shared(exe)
        self.log = os.path.join(home, "app.log")
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(d.as_user(["dbus-run-session", "--", self.exe]), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=log, env=self.env, start_new_session=True)

    def text(self):
        return read(self.log)

    def view(self):
        return last_view(self.log)

    def questions(self):
        """What the user typed of each question the fake read: the last line of its text, after the
        app's own context lines."""
        out = []
        for line in read(self.scenario + ".log").splitlines():
            entry = json.loads(line) if line.strip() else {}
            content = entry.get("input", {}).get("message", {}).get("content", []) if "input" in entry else None
            if content is not None:
                out.append("".join(b.get("text", "").rsplit("\n", 1)[-1] for b in content if isinstance(b, dict)))
        return out

    def launch(self):
        """A second launch, started now: (when it started, on the monotonic clock in s; its process)."""
        start = time.monotonic()
        proc = subprocess.Popen(self.d.as_user([self.exe]), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return start, proc

    def held_after(self, start):
        return held_after(self.log, start)

    def close(self):
        try:
            os.killpg(self.proc.pid, 15)
            self.proc.wait(timeout=30)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(self.proc.pid, 9)


def keys_since(window_log, lines):
    return [line.split()[1] for line in read(window_log).splitlines()[lines:] if line.startswith("key ")]


def focused(window_log):
    lines = [line for line in read(window_log).splitlines() if line.startswith("focus ")]
    return bool(lines) and lines[-1] == "focus in"


def one_try(d, app, window_log):
    """Opens the island while typing, follows each letter; returns a record of the try."""
    lines = len(read(window_log).splitlines())
    asked = len(app.questions())
    start, launch = app.launch()
    ended = []
    waiter = threading.Thread(target=lambda: (launch.wait(timeout=60), ended.append(time.monotonic())), daemon=True)
    waiter.start()
    for offset, letter in zip(OFFSETS_MS, LETTERS):
        wait = start + offset / 1000 - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        d.key(letter)
    waiter.join(timeout=60)
    returned = (ended[0] - start) * 1000 if ended else None
    eventually(lambda: app.held_after(start) is not None, 3)
    held = app.held_after(start)
    d.key("\n")
    eventually(lambda: len(app.questions()) > asked, 5 if held is not None else 1.5)
    question = "".join(app.questions()[asked:])
    window = keys_since(window_log, lines)
    where = {}
    for letter in LETTERS:
        where[letter] = "island" if letter in question else "window" if letter in window else "lost"
    # Folded again, the user back in their window.
    _, fold = app.launch()
    fold.wait(timeout=60)
    eventually(lambda: app.view() == "hidden", 10)
    if not eventually(lambda: focused(window_log), 3):
        d.click(960, 700)
        eventually(lambda: focused(window_log), 5)
    # Whatever stayed in the ask box (a question never sent) would blur the next try's count.
    time.sleep(0.3)
    return {"returned": returned, "held": held, "where": where}


GAPS_MS = (0, 100, 300)
CARD_ASK = (1098, 50)   # the copied-text card's Ask button on a 1920 px screen (X11)


def holds_keyboard(app):
    said = [line for line in app.text().splitlines() if "섬이 키보드를" in line]
    return bool(said) and "받았어요" in said[-1]


def held_since(app, start, timeout):
    """When the island holds the keyboard after start and still does a moment later (ms; 0 when it
    kept it throughout), or None."""
    if not eventually(lambda: app.view() == "home" and holds_keyboard(app), timeout):
        return None
    time.sleep(0.5)
    if not holds_keyboard(app):
        return None
    held = app.held_after(start)
    return 0.0 if held is None else held


def fold(d, app, window_log):
    _, proc = app.launch()
    proc.wait(timeout=60)
    eventually(lambda: app.view() == "hidden", 10)
    if not eventually(lambda: focused(window_log), 3):
        d.click(960, 700)
        eventually(lambda: focused(window_log), 5)


def quick_fold_open(d, app, window_log, gap_ms):
    """With the island open, a launch folds it and another opens it gap_ms later: when the island
    holds the keyboard after the second launch started (ms), None when it does not."""
    start, proc = app.launch()
    proc.wait(timeout=60)
    if held_since(app, start, 5) is None:
        return None
    first_start, first = app.launch()
    time.sleep(gap_ms / 1000)
    second_start, second = app.launch()
    first.wait(timeout=60)
    second.wait(timeout=60)
    eventually(lambda: app.view() == "home", 10)
    held = held_since(app, second_start, 5)
    fold(d, app, window_log)
    return held


def card_ask(d, app, window_log, n):
    """A copy shows the copied-text card, whose Ask opens the island: when it holds the keyboard after
    the press (ms), None when it does not."""
    owner = subprocess.Popen(["/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=d.env)
    owner.stdin.write(f"copied words {n}".encode())
    owner.stdin.close()
    try:
        drawn = app.text().count("섬 표시: clip:clip:")
        eventually(lambda: app.text().count("섬 표시: clip:clip:") > drawn, 10)
        opened = app.text().count("→ home")
        d.click(*CARD_ASK)
        pressed = time.monotonic()
        if not eventually(lambda: app.text().count("→ home") > opened, 5):
            d.click(*CARD_ASK)
            pressed = time.monotonic()
            eventually(lambda: app.text().count("→ home") > opened, 5)
        held = held_since(app, pressed, 5)
        fold(d, app, window_log)
        return held
    finally:
        owner.kill()
        owner.wait()


def report_rows(name, rows):
    """One line per row: when the island held the keyboard (median), in how many tries."""
    goals = Goals()
    for label, held in rows:
        got = [h for h in held if h is not None]
        figure = (f"median {statistics.median(got):.0f} ms ({min(got):.0f}-{max(got):.0f}), " if got else "") + \
            f"held in {len(got)} of {len(held)}"
        print(f"    {label}: {figure}", flush=True)
        goals.check(f"{name}: {label} leaves the island holding the keyboard, every try", figure,
                    len(got) == len(held))
    return goals.exit_status()


def report(kind, tries):
    name = NAMES[kind]
    returned = [t["returned"] for t in tries if t["returned"] is not None]
    held = [t["held"] for t in tries if t["held"] is not None]
    print(f"  {name}: {len(tries)} tries", flush=True)
    if returned:
        print(f"    second launch returned: median {statistics.median(returned):.0f} ms "
              f"({min(returned):.0f}-{max(returned):.0f})")
    if held:
        print(f"    island held the keyboard: median {statistics.median(held):.0f} ms ({min(held):.0f}-{max(held):.0f}), "
              f"in {len(held)} of {len(tries)} tries")
    else:
        print("    island held the keyboard: never")
    for offset, letter in zip(OFFSETS_MS, LETTERS):
        counts = {w: sum(t["where"][letter] == w for t in tries) for w in ("island", "window", "lost")}
        print(f"    letter at {offset:3d} ms: island {counts['island']}, user's window {counts['window']}, "
              f"lost {counts['lost']} (of {len(tries)})")
    print(f"    before: {BEFORE[kind]}", flush=True)
    goals = Goals()
    if len(held) < len(tries) or not held:
        goals.not_measured(f"{name}: keyboard held within {GOAL_MS} ms (median of {len(tries)})",
                           f"held in {len(held)} of {len(tries)} tries")
    else:
        median = statistics.median(held)
        goals.check(f"{name}: keyboard held within {GOAL_MS} ms (median of {len(tries)})", f"{median:.0f} ms",
                    median <= GOAL_MS)
    late = [(offset, letter) for offset, letter in zip(OFFSETS_MS, LETTERS) if offset >= GOAL_MS]
    stray = sum(t["where"][letter] != "island" for t in tries for _, letter in late)
    goals.check(f"{name}: every letter typed from {GOAL_MS} ms on in the island",
                f"{stray} of {len(tries) * len(late)} elsewhere", stray == 0)
    return goals.exit_status()


def main():
    kind, exe, fake = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    tries = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    d = Desktop(kind)
    # In a folder the user's window (run as the desktop's uid) can write to.
    window_log = os.path.join(d.root, "home" if d.uid is not None else "", "user-window.log")
    window = subprocess.Popen(d.as_user(["/usr/bin/python3", d.shared(os.path.join(WAYLAND_TESTS, "target_window.py"), 0o644),
                                         "corvane-bench-user", "#00ff00", window_log]),
                              env={**d.env, "TARGET_MAXIMIZED": "1"})
    app = None
    records, rows = [], []
    try:
        if not eventually(lambda: "ready" in read(window_log), 90):
            sys.exit(f"{kind}: the user's window did not open")
        d.click(960, 700)
        d.wake_keyboard(window_log)
        if not eventually(lambda: focused(window_log), 3):
            d.click(960, 700)
        app = App(d, exe, fake, tries)
        if not eventually(lambda: "Claude Code 상태: plan" in app.text() and "ui: 페이지 시작" in app.text(), 120) \
                or not eventually(lambda: app.view() == "hidden", 60):
            sys.exit(f"{kind}: the app did not start folded; its log:\n{app.text()[-3000:]}")
        if not eventually(lambda: focused(window_log), 5):
            d.click(960, 700)
            if not eventually(lambda: focused(window_log), 5):
                sys.exit(f"{kind}: the user's window never had the keyboard; it logged:\n{read(window_log)[-1500:]}"
                         f"\nthe app's log:\n{app.text()[-3000:]}")
        time.sleep(1.0)   # the start settles
        for _ in range(tries):
            records.append(one_try(d, app, window_log))
        rows = [(f"a fold and an opening {gap} ms apart", [quick_fold_open(d, app, window_log, gap) for _ in range(tries)])
                for gap in GAPS_MS]
        # The card sits where the X11 island is; elsewhere the copy reaches it through the desktop.
        if kind == "x11":
            rows.append(("the copied-text card's Ask", [card_ask(d, app, window_log, n) for n in range(tries)]))
    finally:
        if app:
            app.close()
        d.closing()
        window.terminate()
        window.wait(timeout=10)
        if d.uid is None:
            shutil.rmtree(d.root, ignore_errors=True)
    status = report(kind, records)
    return report_rows(NAMES[kind], rows) or status


if __name__ == "__main__":
    sys.exit(main())
