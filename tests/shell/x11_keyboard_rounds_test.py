"""x11_keyboard_rounds_test.py APP FAKE_CLAUDE XPOINT_C TARGET_WINDOW_PY: the island's keyboard on X11
through the real road, a window of the user's logging every key it gets, on a desktop with a
window manager (tests/support/with-x11-mutter), or on a bare X server (tests/support/with-xvfb, with
PLAIN_X11=1: the user's window then sits where it is told below the island, and the keyboard
follows the pointer into it). Each round starts folded with the user's window holding the keyboard:

- card-ask: a copy shows the copied-text card; its Ask opens the island, which takes the keyboard,
  so the question typed next reaches the model with the copied text, and no key the user's window.
- click-ask: the island opened by the card's Ask, the user clicks into the user's window (the
  island folds, the keyboard is that window's), opens it again from the card and clicks into the
  ask field: typed keys go to the island.
- fold-gathers-nothing: a letter typed the moment an opening launch starts, then a folding launch;
  what is typed while folded reaches the user's window and never the question asked next.
- quick-fold-open: with the island open, one launch folds it and another opens it 0, 100 and
  300 ms later: the island ends open holding the keyboard, the question typed reaches it whole."""

import difflib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from key_log import keys, lines, wait_for  # noqa: E402
from real_app import ASK, AgentApp  # noqa: E402

GAINED, LOST = "섬이 키보드를 받았어요", "섬이 키보드를 놓았어요"
CARD_DRAWN = "섬 표시: clip:clip:"
CARD_ASK = (1098, 50)   # the copied-text card's Ask button
# The ask field past the end of the copied text, where a hand clicks to add to it: a click on the
# text itself puts the caret among its letters.
ASK_AFTER_TEXT = (1100, ASK[1])
# Away from the island at the top edge, so the pointer plays no part in where keys go.
KEYS_AT = (960, 1000)
PLAIN = os.environ.get("PLAIN_X11") == "1"




class Rounds:
    def __init__(self, app, user_log, owners):
        self.app, self.user_log, self.owners = app, user_log, owners
        self.answers = 0

    def fail(self, round_name, why):
        self.app.fail(f"{round_name}: {why}")

    def views(self, text):
        return self.app.log_text().count(text)

    def launch(self, wait=True):
        if wait:
            self.app.second_launch()
            return None
        return subprocess.Popen([self.app.app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=self.app.env, cwd=self.app.home)

    def user_focused(self):
        """Whether the user's window holds the keyboard now, by its last focus line."""
        focus = [line for line in lines(self.user_log) if line.startswith("focus ")]
        return bool(focus) and focus[-1] == "focus in"

    def fold(self, round_name):
        """Folds the island with a launch and waits for the keyboard to be the user's again."""
        if self.app.view() in ("hidden", None):
            return
        folded = self.views("→ hidden")
        self.launch()
        if not wait_for(self.app, "the fold", lambda: self.views("→ hidden") > folded, 20):
            self.fail(round_name, f"a launch never folded the island (page shows {self.app.view()})")
        if not wait_for(self.app, "the user's window's keyboard", self.user_focused, 15):
            self.fail(round_name, f"folded, the island never gave the keyboard back: {lines(self.user_log)[-6:]}")

    def copy(self, text):
        # xclip stays in the foreground (-quiet) and serves the copy until another takes the clipboard.
        owner = subprocess.Popen(["/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.app.env)
        self.owners.append(owner)
        owner.stdin.write(text.encode())
        owner.stdin.close()

    def island_holds(self):
        """Whether the island holds the keyboard now, by its last keyboard line."""
        log = self.app.log_text()
        return log.rfind(GAINED) > log.rfind(LOST)

    def where_lost(self, question, asked, stray, island_held):
        """Says where each typed letter that the question lacks went: the user's window, or the
        island, which held the keyboard, without its ask field taking it."""
        lost = []
        for op, i1, i2, _, _ in difflib.SequenceMatcher(None, question, asked, autojunk=False).get_opcodes():
            if op in ("delete", "replace"):
                lost += [(i, question[i]) for i in range(i1, i2)]
        if not lost:
            return "every typed letter came, but not after the text the field held (a caret among its letters?)"
        window = list(stray)
        said = []
        for i, letter in lost:
            name = "space" if letter == " " else letter
            if name in window:
                window.remove(name)
                said.append(f"'{letter}' (letter {i + 1}) went to the user's window")
            elif island_held:
                said.append(f"'{letter}' (letter {i + 1}) reached the island, which held the keyboard, "
                            "but not its ask field")
            else:
                said.append(f"'{letter}' (letter {i + 1}) reached neither window: the island did not hold "
                            "the keyboard, nor did the user's window take it")
        return "; ".join(said)

    def ask_typed(self, round_name, question, expect):
        """Types the question where the keys go now and waits for the model to read each part of
        `expect`; no key may reach the user's window. A failure says where a lost letter went."""
        before = len(keys(self.user_log))
        read = len(self.app.questions_read())
        island_held = self.island_holds()
        self.app.point(*KEYS_AT, "type", question)
        self.app.point(*KEYS_AT, "enter")
        got = wait_for(self.app, "the question", lambda: len(self.app.questions_read()) > read, 20)
        stray = keys(self.user_log)[before:]
        if not got:
            lost = self.where_lost(question, "", stray, island_held)
            self.fail(round_name, f"the model never read a question; typed '{question}': {lost}")
        # What the user typed is the message's last paragraph; the app puts the date and the
        # reply language before it.
        message = self.app.questions_read()[read]["input"]["message"]["content"][0]["text"]
        asked = message.rsplit("\n\n", 1)[-1]
        # What was typed follows what the island put in the field first (the copied text).
        typed = asked
        for part in expect[:-1]:
            typed = typed.split(part, 1)[-1]
        if stray:
            self.fail(round_name, f"keys meant for the island reached the user's window: {stray} "
                                  f"(the model read {asked!r}: {self.where_lost(question, typed, stray, island_held)})")
        if any(part not in message for part in expect):
            self.fail(round_name, f"the model should read {expect!r}, it read {message!r}; typed '{question}': "
                                  f"{self.where_lost(question, typed, stray, island_held)}")
        self.answers += 1
        self.app.wait_log("답 끝", self.answers, timeout=60.0)
        return asked

    def wait_held(self, round_name, gained, what):
        if not wait_for(self.app, "the island's keyboard", lambda: self.views(GAINED) > gained, 15):
            self.fail(round_name, f"{what}: the island never said it holds the keyboard "
                                  f"(page shows {self.app.view()}; the user's window: {lines(self.user_log)[-4:]})")

    def open_from_card(self, round_name, text):
        drawn = self.views(CARD_DRAWN)
        self.copy(text)
        if not wait_for(self.app, "the copied-text card", lambda: self.views(CARD_DRAWN) > drawn, 20):
            self.fail(round_name, "the copy never showed the copied-text card")
        opened, gained = self.views("→ home"), self.views(GAINED)
        # The pointer comes to the button first, as a hand does: the island catches the mouse once
        # its watcher has seen it there, so a click that came before went below and is repeated.
        self.app.point(*CARD_ASK)
        for _ in range(5):
            time.sleep(0.5)
            self.app.point(*CARD_ASK, "click")
            if wait_for(self.app, "the island open", lambda: self.views("→ home") > opened, 5):
                return gained
        self.fail(round_name, f"the card's Ask never opened the island (page shows {self.app.view()})")

    def card_ask(self):
        name = "card-ask"
        gained = self.open_from_card(name, "copied words one")
        self.wait_held(name, gained, "opened by the card's Ask")
        self.ask_typed(name, "what is it", ["copied words one", "what is it"])
        self.fold(name)

    def click_ask(self):
        name = "click-ask"
        gained = self.open_from_card(name, "copied words two")
        self.wait_held(name, gained, "opened by the card's Ask")
        # The keyboard goes to the user's window as the user clicks there, which folds the island.
        self.app.point(*KEYS_AT, "click")
        if not wait_for(self.app, "the fold", lambda: self.app.view() == "hidden", 15):
            self.fail(name, f"a click outside left the island open ({self.app.view()})")
        if not wait_for(self.app, "the user's window's keyboard",
                        lambda: self.user_focused() and self.views(LOST) >= self.views(GAINED), 15):
            self.fail(name, f"a click into the user's window never gave it the keyboard: {lines(self.user_log)[-4:]}")
        gained = self.open_from_card(name, "copied words three")
        self.wait_held(name, gained, "opened by the card's Ask")
        # The field clicked into keeps the keyboard: the island holds it still, and typing goes there.
        time.sleep(1.5)   # the island's unfolding: a click sooner lands beside it
        self.app.point(*ASK_AFTER_TEXT, "click")
        time.sleep(0.3)
        self.ask_typed(name, "and this", ["copied words three", "and this"])
        self.fold(name)

    def fold_gathers_nothing(self):
        name = "fold-gathers-nothing"
        first_key = len(keys(self.user_log))
        for attempt in range(3):
            opened, gained = self.views("→ home"), self.views(GAINED)
            launch = self.launch(wait=False)
            self.app.point(*KEYS_AT, "type", "z")
            launch.wait(timeout=30)
            if not wait_for(self.app, "the island open", lambda: self.views("→ home") > opened, 15):
                self.fail(name, f"the launch never opened the island (page shows {self.app.view()})")
            self.wait_held(name, gained, f"try {attempt + 1}, opened by a launch")
            time.sleep(0.3)
            self.fold(name)
            before = len(keys(self.user_log))
            self.app.point(*KEYS_AT, "type", "hat")
            if not wait_for(self.app, "the keys in the user's window",
                            lambda: keys(self.user_log)[before:] == list("hat"), 10):
                self.fail(name, f"try {attempt + 1}: keys typed while folded should reach the user's window, "
                                f"it got {keys(self.user_log)[before:]}")
        opened, gained = self.views("→ home"), self.views(GAINED)
        self.launch()
        if not wait_for(self.app, "the island open", lambda: self.views("→ home") > opened, 15):
            self.fail(name, f"the launch never opened the island (page shows {self.app.view()})")
        self.wait_held(name, gained, "opened by a launch")
        # A "z" the island took while open (a busy machine can open it before the key comes) is
        # the user's unsent draft, kept through the fold; every other "z" went to the user's window.
        kept = 3 - keys(self.user_log)[first_key:].count("z")
        asked = self.ask_typed(name, "fox", ["fox"])
        if asked != "z" * kept + "fox":
            self.fail(name, f"keys typed while folded ended up in the question: {asked} "
                            f"({kept} z taken by the open island)")
        self.fold(name)

    def quick_fold_open(self):
        name = "quick-fold-open"
        for gap_ms in (0, 100, 300):
            opened, gained = self.views("→ home"), self.views(GAINED)
            self.launch()
            if not wait_for(self.app, "the island open", lambda: self.views("→ home") > opened, 15):
                self.fail(name, f"the launch never opened the island (page shows {self.app.view()})")
            self.wait_held(name, gained, "opened by a launch")
            time.sleep(0.5)
            gained, folded = self.views(GAINED), self.views("→ hidden")
            first = self.launch(wait=False)
            time.sleep(gap_ms / 1000)
            second = self.launch(wait=False)
            first.wait(timeout=30)
            second.wait(timeout=30)
            if not wait_for(self.app, "the fold and the opening",
                            lambda: self.views("→ hidden") > folded and self.app.view() == "home", 15):
                self.fail(name, f"{gap_ms} ms apart: the island should end open, the page shows {self.app.view()}")
            self.wait_held(name, gained, f"folded and opened {gap_ms} ms apart")
            self.ask_typed(name, f"gap {gap_ms}", [f"gap {gap_ms}"])
            self.fold(name)


def main():
    app_path, fake_agent, xpoint_c, target_py = map(os.path.abspath, sys.argv[1:5])
    only = sys.argv[5:]
    # A failed run keeps its screenshot and the app's whole log where the suite keeps artifacts.
    out = os.environ.get("CORVANE_ARTIFACTS")
    with AgentApp(app_path, fake_agent, xpoint_c, out, "xvfb-keyboard-rounds" if PLAIN else "x11-keyboard-rounds") as app:
        user, owners = None, []
        try:
            app.start([[{"text": "an answer"}, {"result": "an answer"}]] * 12)
            # A saved provider peeks out and folds away; a slow start may unfold with the chooser.
            app.wait_until("the island peeking or unfolding",
                           lambda: "view capsule → hidden" in app.log_text() or "view hidden → home" in app.log_text())
            user_log = os.path.join(app.home, "user-window.log")
            # With no window manager nothing places the window or gives it the keyboard: it takes the
            # lower screen, clear of the island, and the pointer resting in it gives it the keys.
            place = {"TARGET_GEOMETRY": "1920x480+0+600"} if PLAIN else {"TARGET_MAXIMIZED": "1"}
            user = subprocess.Popen(["/usr/bin/python3", target_py, "user-window", "#3366cc", user_log],
                                    env={**app.env, "GDK_BACKEND": "x11", **place},
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if PLAIN:
                wait_for(app, "the user's window shown", lambda: "ready" in lines(user_log), 30)
                app.point(*KEYS_AT)
            if not wait_for(app, "the user's window", lambda: "focus in" in lines(user_log), 30):
                app.fail(f"the user's window never got the keyboard: {lines(user_log)}")
            rounds = Rounds(app, user_log, owners)
            rounds.fold("start")
            for name in ("card_ask", "click_ask", "fold_gathers_nothing", "quick_fold_open"):
                if not only or name in only:
                    getattr(rounds, name)()
                    print(f"x11-keyboard-rounds: {name} held", flush=True)
        finally:
            for proc in [user, *owners]:
                if proc and proc.poll() is None:
                    proc.kill()
                if proc:
                    proc.wait()


if __name__ == "__main__":
    main()
