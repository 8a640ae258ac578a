"""keyboard_rounds_test.py CORVANE_EXECUTABLE [ROUND...]: the island's keyboard through the real road
on a headless Wayland desktop (tests/support/with-sway, with-kwin or with-gnome-shell). The user
works in a maximised window that logs every key it gets and opens and folds the island with
second launches, as the command bound to their key does; the real Claude Code CLI, answered by a
scripted model on the loopback messages API, reads each question. The user's keyboard is the
desktop's own (sway's virtual keyboard, KWin's fake input, mutter's remote desktop). Each round
starts folded with the user's window holding the keyboard:

- card-ask: the user copies in their window (Ctrl+C), which shows the copied-text card; its Ask
  opens the island, which takes the keyboard, so the question typed next reaches the model with
  the copied text, and no key the user's window.
- fold-gathers-nothing: a letter typed the moment an opening launch starts, then a folding
  launch; what is typed while folded reaches the user's window, and never the question asked
  next (a letter the open island took before the fold is the user's draft, kept).
- quick-fold-open: with the island open, one launch folds it and another opens it 0, 100 and
  300 ms later: the island ends open holding the keyboard, and the question typed reaches it
  whole, none of it the user's window. On GNOME Shell the launches 0 ms apart run only with
  CORVANE_QUICK_TOGGLES=1: pinned to two busy cores, the fold's handing back of the keyboard there
  can still come after the opening, which is left without it (not mended yet).
- send-and-fold: a question and its Enter typed, and a folding launch at once: the question
  reaches the model whole every time, and no letter of it the user's window.

Skipped (77) without the Claude Code CLI that scripts/install puts in place."""

import json
import os
import subprocess
import sys
import time

from checks import (ROOT, as_user, check, eventually, finish, focused, last_view, log_count, log_text, shared_copy,
                    start_logged, stop_group, usable_app)
from desktops import DESKTOP, Desktop
from real_road import KEYS, ScriptedModel, app_home_with_claude, app_ready, claude_cli_or_skip, type_text

HERE = os.path.dirname(os.path.abspath(__file__))
HOME = os.path.join(ROOT, "home")
SECOND_LAUNCH = "이미 켜져 있어서 떠 있는 섬을 불러요"
GAINED, LOST = "섬이 키보드를 받았어요", "섬이 키보드를 놓았어요"
CARD_DRAWN = "섬 표시: clip:clip:"
CARD_ASK = (1098, 50)   # the copied-text card's Ask button
COPIED = "copied words"
CONTROL, C = 29, 46     # evdev


def keys_in(window_log, seen):
    """The keys the window logged after its first `seen` lines."""
    return [line.split()[1] for line in log_text(window_log).splitlines()[seen:] if line.startswith("key ")]


def lines_of(path):
    return len(log_text(path).splitlines())


def holds_keyboard(app_log):
    """Whether the island's last word on the keyboard is that it holds it."""
    text = log_text(app_log)
    return text.rfind(GAINED) > text.rfind(LOST)


def typed_question(model, needle):
    """What the user typed of the question holding needle, as the model read it: the last
    paragraph of its text (the app puts the date and the reply language before it); None while
    no question holds it."""
    for request in model.requests():
        for message in request.get("body", {}).get("messages") or []:
            if message.get("role") != "user":
                continue
            content = message.get("content")
            blocks = [content] if isinstance(content, str) else \
                [b.get("text", "") for b in content or [] if isinstance(b, dict) and b.get("type") == "text"]
            for text in blocks:
                if needle in text:
                    return text.rsplit("\n\n", 1)[-1].strip()
    return None


class Rounds:
    def __init__(self, exe, env, app_log, target_log, desktop, model):
        self.exe, self.env, self.app_log, self.target_log = exe, env, app_log, target_log
        self.keyboard, self.pointer, self.model = desktop.keyboard, desktop.pointer, model
        self.answers = 0

    def views(self, text):
        return log_count(self.app_log, text)

    def launch(self):
        """A second launch, not waited for."""
        return subprocess.Popen(as_user([self.exe]), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def launched(self, *launches):
        for launch in launches:
            try:
                launch.wait(timeout=60)
            except subprocess.TimeoutExpired:
                launch.kill()
                launch.wait()
                check(False, "a second launch returned within 60 s (the running app never answered it)")

    def open(self, what):
        """Opens the island with a launch and waits until it holds the keyboard."""
        opened = self.views("→ home")
        self.launched(self.launch())
        check(eventually(lambda: self.views("→ home") > opened, 20), f"a launch opened the island ({what})")
        self.wait_held(what)

    def wait_held(self, what):
        check(eventually(lambda: holds_keyboard(self.app_log) and not focused(self.target_log), 15),
              f"the open island holds the keyboard ({what}; page shows {last_view(self.app_log)}, "
              f"the user's window {'holds' if focused(self.target_log) else 'does not hold'} it)")

    def fold(self, what):
        """Folds the island with a launch and waits for the keyboard to be the user's window's."""
        if last_view(self.app_log) in ("hidden", None):
            return
        folded = self.views("→ hidden")
        self.launched(self.launch())
        check(eventually(lambda: self.views("→ hidden") > folded, 20), f"a launch folded the island ({what})")
        check(eventually(lambda: focused(self.target_log), 15), f"the fold gave the user's window the keyboard ({what})")

    def tap(self, c):
        self.keyboard.send(f"keydown {KEYS[c]}")
        self.keyboard.send(f"keyup {KEYS[c]}")

    def answered(self):
        """Waits for the answer to the question before, so the next is not refused as early."""
        self.answers += 1
        check(eventually(lambda: self.views("답 끝") >= self.answers, 90), f"the answer ended ({self.answers})")

    def ask_typed(self, what, question, needle):
        """Types the question and Enter where the keys go now; returns what the model read of the
        question holding needle. No key may reach the user's window."""
        seen = lines_of(self.target_log)
        type_text(self.keyboard, question + "\n")
        read = eventually(lambda: typed_question(self.model, needle), 120)
        stray = keys_in(self.target_log, seen)
        check(not stray, f"no key meant for the island reached the user's window ({what}; it got {stray})")
        check(read is not None, f"the model read the question typed ({what}; typed {question!r})")
        if read is not None:
            self.answered()
        return read

    def copy(self):
        """Ctrl+C in the user's window; what it copied, or None."""
        copies = log_count(self.target_log, "copy ")
        self.keyboard.send(f"keydown {CONTROL}")
        if DESKTOP == "sway":
            # sway takes a virtual keyboard's modifiers from what its client says.
            self.keyboard.send("modifiers 4")
        self.keyboard.send(f"keydown {C}")
        self.keyboard.send(f"keyup {C}")
        self.keyboard.send(f"keyup {CONTROL}")
        if DESKTOP == "sway":
            self.keyboard.send("modifiers 0")
        if not eventually(lambda: log_count(self.target_log, "copy ") > copies, 10):
            return None
        return log_text(self.target_log).rsplit("copy ", 1)[-1].splitlines()[0]

    def card_ask(self):
        """The user copies in their window; the card's Ask opens the island holding the keyboard.
        The card goes after 6 s untouched: a hand that comes later (a busy desktop moves the
        pointer slowly) copies again."""
        name = "card-ask"
        opened = self.views("→ home")
        copied = None
        for attempt in range(1, 4):
            # The hand waits just below the spot where the card's Ask will be.
            self.pointer.move(CARD_ASK[0], CARD_ASK[1] + 150)
            drawn = self.views(CARD_DRAWN)
            copied = self.copy()
            if copied is None:
                check(False, f"{name}: the user's window copied (its last lines {log_text(self.target_log).splitlines()[-4:]})")
                return
            if not eventually(lambda: self.views(CARD_DRAWN) > drawn, 20):
                check(False, f"{name}: the copy showed the copied-text card ({attempt})")
                return
            # The pointer comes to the button first, as a hand does: the island catches the mouse
            # once it has seen it there, so a click that came before went below and is repeated.
            self.pointer.move(*CARD_ASK)
            for _ in range(3):
                time.sleep(0.5)
                self.pointer.click(*CARD_ASK)
                if eventually(lambda: self.views("→ home") > opened, 3):
                    break
            if self.views("→ home") > opened:
                break
            print(f"note: the card's Ask did not open the island (try {attempt}): the card went first", flush=True)
        if self.views("→ home") <= opened:
            check(False, f"{name}: the card's Ask opened the island")
            self.pointer.move(960, 700)
            return
        self.wait_held(name)
        self.ask_typed(name, "what is it", "what is it")
        check(self.model.asked(copied), f"{name}: the question reached the model with the copied text ({copied!r})")
        self.fold(name)
        self.pointer.move(960, 700)

    def fold_gathers_nothing(self):
        name = "fold-gathers-nothing"
        first = lines_of(self.target_log)
        for attempt in range(1, 4):
            opened = self.views("→ home")
            launch = self.launch()
            self.tap("z")
            self.launched(launch)
            check(eventually(lambda: self.views("→ home") > opened, 20), f"{name}: the launch opened the island ({attempt})")
            self.wait_held(f"{name} {attempt}")
            time.sleep(0.3)
            self.fold(f"{name} {attempt}")
            seen = lines_of(self.target_log)
            type_text(self.keyboard, "hat")
            check(eventually(lambda: keys_in(self.target_log, seen) == list("hat"), 10),
                  f"{name}: keys typed while folded reached the user's window ({attempt}; "
                  f"it got {keys_in(self.target_log, seen)})")
        self.open(name)
        # A z the open island took (a busy desktop can open it before the key comes) is the user's
        # unsent draft, kept through the fold; every other z went to the user's window.
        kept = 3 - keys_in(self.target_log, first).count("z")
        asked = self.ask_typed(name, "fox", "fox")
        check(asked == "z" * kept + "fox", f"{name}: nothing typed while folded ended up in the question "
                                           f"(the model read {asked!r}, {kept} z taken by the open island)")
        self.fold(name)

    def quick_fold_open(self):
        name = "quick-fold-open"
        gaps = (0, 100, 300)
        if DESKTOP == "gnome" and os.environ.get("CORVANE_QUICK_TOGGLES") != "1":
            gaps = (100, 300)
        for gap_ms in gaps:
            what = f"{name} {gap_ms} ms apart"
            self.open(what)
            time.sleep(0.5)
            folded = self.views("→ hidden")
            first = self.launch()
            time.sleep(gap_ms / 1000)
            second = self.launch()
            self.launched(first, second)
            check(eventually(lambda: self.views("→ hidden") > folded and last_view(self.app_log) == "home", 20),
                  f"{what}: the launches folded the island and opened it again (page shows {last_view(self.app_log)})")
            self.wait_held(what)
            # Held for a moment: a keyboard that comes and goes again leaves the island without it.
            time.sleep(1.0)
            self.wait_held(f"{what}, a moment later")
            asked = self.ask_typed(what, f"gap {gap_ms}", f"gap {gap_ms}")
            check(asked == f"gap {gap_ms}", f"{what}: the question reached the model whole (it read {asked!r})")
            self.fold(what)

    def send_and_fold(self):
        name = "send-and-fold"
        for turn, gap_ms in enumerate((0, 0, 20, 60), 1):
            what = f"{name} {turn}, folded {gap_ms} ms after the Enter"
            self.open(what)
            question = f"sent {turn}"
            seen = lines_of(self.target_log)
            folded = self.views("→ hidden")
            type_text(self.keyboard, question + "\n")
            time.sleep(gap_ms / 1000)
            self.launched(self.launch())
            check(eventually(lambda: self.views("→ hidden") > folded, 20), f"{what}: the launch folded the island")
            read = eventually(lambda: typed_question(self.model, question), 120)
            check(read == question, f"{what}: the question reached the model whole (it read {read!r})")
            stray = keys_in(self.target_log, seen)
            check(not stray, f"{what}: no letter of the question reached the user's window (it got {stray})")
            check(eventually(lambda: focused(self.target_log), 15), f"{what}: the user's window has the keyboard again")
            if read is not None:
                self.answered()


ROUNDS = {"card-ask": Rounds.card_ask, "fold-gathers-nothing": Rounds.fold_gathers_nothing, "quick-fold-open": Rounds.quick_fold_open,
          "send-and-fold": Rounds.send_and_fold}


def main():
    claude_cli_or_skip()
    exe = usable_app(os.path.abspath(sys.argv[1]))
    only = sys.argv[2:]
    desktop = Desktop()
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    target_log = os.path.join(HOME, "target.log")
    target = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-target", "#00ff00", target_log]),
                              env={**desktop.env, "TARGET_MAXIMIZED": "1", "TARGET_COPIES": COPIED})
    check(eventually(lambda: os.path.exists(target_log) and log_count(target_log, "ready"), 90), "the user's window opened")
    # No question here asks for a tool: the model answers each with a word.
    model = ScriptedModel(ROOT)
    app_log = os.path.join(ROOT, "app.log")
    env = app_home_with_claude(desktop.app_env(), model)
    # On KWin the app is on the desktop's own session bus, as its users' apps are.
    app_argv = [exe] if DESKTOP == "kwin" else ["dbus-run-session", "--", exe]
    app = None
    try:
        desktop.pointer.click(960, 700)
        check(desktop.wake_keyboard(target_log), "the user's window takes keys")
        app = start_logged(app_argv, env, app_log)
        check(eventually(lambda: app_ready(app_log), 120), "the app started with Claude Code signed in")
        check(eventually(lambda: last_view(app_log) == "hidden", 30), "the island starts folded")
        check(eventually(lambda: focused(target_log), 10), "the user's window has the keyboard")
        # The pointer rests over the user's window, away from the island at the top edge.
        desktop.pointer.move(960, 700)
        rounds = Rounds(exe, env, app_log, target_log, desktop, model)
        for name, run in ROUNDS.items():
            if not only or name in only:
                run(rounds)
                print(f"keyboard rounds: {name} done", flush=True)
    finally:
        if app:
            stop_group(app)
        model.close()
        desktop.close()
        target.terminate()
        target.wait(timeout=10)
    compositor_log = Desktop.log_path()
    finish(("app log", app_log), ("target window", target_log),
           ("model", model.summary(os.path.join(ROOT, "model.txt"))), ("compositor", compositor_log))


if __name__ == "__main__":
    main()
