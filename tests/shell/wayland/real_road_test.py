"""The real road on a headless desktop (run under tests/support/with-kwin, with-gnome-shell,
with-sway or with-x11-mutter): the user works in a maximised window that records what it
receives (native Wayland; on X11 an X window), opens the island with a second launch, types a
question and Enter the moment the island says it holds the keyboard (its log line), and the real
Claude Code CLI, answered by a scripted model, calls the paste tool. On KWin and GNOME Shell the
keys go through the desktop's RemoteDesktop portal (a fake one typing through KWin's fake input
or mutter's own keyboard, as their backends do); on sway through the compositor's virtual
keyboard; on X11 the app types them through XTest, as the user's keys come too.

- each paste reaches the user's window, Ctrl+V and the text with its Hangul, and the tool says
  it pasted, three times over;
- a second launch that opens the island keeps it open with the keyboard: the question typed at
  once goes to the island whole, not into the user's window, after a start and after each paste;
- once a second launch has folded the island, clicks beside it reach the window below, and the
  window keeps the keyboard;
- where the desktop refuses the keys, the paste says the text is on the clipboard, and a second
  launch after it still opens the island and keeps it (through a portal only: sway's virtual
  keyboard asks no one, and on X11 nothing refuses XTest keys, so there the last two questions
  follow pastes that arrive);
- on X11 the last question is asked from a second window of the user's, clicked into just before
  the launch: the paste goes there, not to the window used before.

usage: real_road_test.py CORVANE_EXECUTABLE"""

import os
import subprocess
import sys
import time

from checks import (ROOT, as_user, check, eventually, finish, focused, last_view, log_count, log_text, shared_copy,
                    stop_group, usable_app, window_box)
from desktops import DESKTOP, Desktop, held_after
from real_road import (PASTED_TEXT, QUESTION, ScriptedModel, app_home_with_claude, app_ready, claude_cli_or_skip,
                       start_app_with_portal, type_text)

HERE = os.path.dirname(os.path.abspath(__file__))
HOME = os.path.join(ROOT, "home")
SECOND_LAUNCH = "이미 켜져 있어서 떠 있는 섬을 불러요"
class Road:
    def __init__(self, exe, env, app_log, target_log, desktop, model):
        self.exe, self.env, self.app_log, self.target_log = exe, env, app_log, target_log
        self.pointer, self.keyboard, self.model = desktop.pointer, desktop.keyboard, model
        self.started = 0.0

    def launch_again(self, what, view):
        seen = log_count(self.app_log, SECOND_LAUNCH)
        self.started = time.monotonic()
        try:
            subprocess.run(as_user([self.exe]), env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        except subprocess.TimeoutExpired:
            check(False, f"a second launch returned within 60 s ({what})")
            return False
        ok = eventually(lambda: log_count(self.app_log, SECOND_LAUNCH) > seen, 20) and \
            eventually(lambda: last_view(self.app_log) == view, 20)
        check(ok, f"the second launch {what} (last view {last_view(self.app_log)})")
        return ok

    def back_to_window(self, what):
        """The user clicks into their window, and the island is folded (by a second launch if
        the click left it open)."""
        self.pointer.click(960, 700)
        if not eventually(lambda: last_view(self.app_log) == "hidden", 5):
            self.launch_again(f"folded the island ({what})", "hidden")
        check(eventually(lambda: focused(self.target_log), 10), f"the user's window has the keyboard ({what})")

    def ask_to_paste(self, turn, pasted=True, into=None):
        """Opens the island with a second launch, types the question and Enter, and follows the
        paste to the user's window; pasted False: the desktop refuses the keys, and the paste says
        the text is on the clipboard. into (the log of another window of the user's and a point on
        it): the user clicks into that window just before the launch, and the paste goes there."""
        window_log = into[0] if into else self.target_log
        logs = [self.target_log] + ([into[0]] if into else [])
        lines_before = {path: len(log_text(path).splitlines()) for path in logs}
        if into:
            self.pointer.click(*into[1])
            check(eventually(lambda: focused(window_log), 10), f"the window clicked into has the keyboard ({turn})")
        if not self.launch_again(f"opened the island ({turn})", "home"):
            return
        check(eventually(lambda: held_after(self.app_log, self.started) is not None, 10),
              f"the open island says it holds the keyboard ({turn})")
        pastes = {path: log_count(path, f"paste {PASTED_TEXT}") for path in logs}
        answers = len(self.model.tool_answers())
        question = f"{QUESTION} {turn}"
        type_text(self.keyboard, question + "\n")
        check(eventually(lambda: self.model.asked(question), 60), f"the question reached the model whole ({turn})")
        check(last_view(self.app_log) != "hidden", f"the island stayed open while the question was typed ({turn})")
        for path in logs:
            # The paste's own keys aside.
            typed = [line for line in log_text(path).splitlines()[lines_before[path]:]
                     if line.startswith("key ") and line not in ("key Control_L", "key v ctrl")]
            check(not typed, f"nothing typed reached the user's window ({turn}, {os.path.basename(path)}; saw {typed[:8]})")
        check(eventually(lambda: len(self.model.tool_answers()) > answers, 60), f"the paste tool answered ({turn})")
        said = self.model.tool_answers()[answers:] or ["(nothing)"]
        if pasted:
            check(said[0] == "붙여 넣었어요.", f"the paste says it pasted ({said[0]}, {turn})")
            check(eventually(lambda: log_count(window_log, f"paste {PASTED_TEXT}") > pastes[window_log], 10),
                  f"the text reached the user's window with its Hangul ({turn}, {os.path.basename(window_log)})")
            elsewhere = [path for path in logs if path != window_log and log_count(path, f"paste {PASTED_TEXT}") > pastes[path]]
            check(not elsewhere, f"the text reached no other window ({turn}; it reached {elsewhere})")
        else:
            check("클립보드에 복사해 뒀어요" in said[0], f"the failed paste says the text is on the clipboard ({said[0]}, {turn})")
        # Handed back before the keys: the window has it, or gets it at once where none were typed.
        check(eventually(lambda: focused(window_log), 10), f"the user's window has the keyboard after the paste ({turn})")

    def clicks_beside(self, what):
        """Clicks far from the folded island reach the window below, which keeps the keyboard."""
        for x, y in ((450, 420), (1470, 420), (960, 300)):
            presses = log_count(self.target_log, "press ")
            focus_lines = log_count(self.target_log, "focus ")
            self.pointer.click(x, y)
            check(eventually(lambda: log_count(self.target_log, "press ") > presses, 10),
                  f"a click at {x},{y} beside the folded island reached the window ({what})")
            check(log_count(self.target_log, "focus ") == focus_lines and focused(self.target_log),
                  f"the window kept the keyboard through the click at {x},{y} ({what})")


def main():
    # Skipped before anything starts when the CLI is missing.
    claude_cli_or_skip()
    exe = usable_app(os.path.abspath(sys.argv[1]))
    desktop = Desktop()
    pointer = desktop.pointer
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    target_log = os.path.join(HOME, "target.log")
    target = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-target", "#00ff00", target_log]),
                              env={**desktop.env, "TARGET_MAXIMIZED": "1", "TARGET_PASTES": "1"})
    check(eventually(lambda: os.path.exists(target_log) and log_count(target_log, "ready"), 90), "the user's window opened")
    model = ScriptedModel(ROOT)
    app_log = os.path.join(ROOT, "app.log")
    app_log_refused = os.path.join(ROOT, "app-refused.log")
    env = app_home_with_claude(desktop.app_env(), model)
    app = None
    try:
        pointer.click(960, 700)
        check(desktop.wake_keyboard(target_log), "the user's window takes keys")
        check(eventually(lambda: focused(target_log), 10), "the user's window has the keyboard")
        app = start_app_with_portal(exe, env, app_log)
        check(eventually(lambda: app_ready(app_log), 120), "the app started with Claude Code signed in")
        check(eventually(lambda: last_view(app_log) == "hidden", 30), "the island starts folded")
        road = Road(exe, env, app_log, target_log, desktop, model)
        road.back_to_window("at the start")
        for turn in (1, 2, 3):
            road.ask_to_paste(turn)
            road.back_to_window(f"after paste {turn}")
        # Opened and folded by second launches, the island lets clicks beside it through.
        road.launch_again("opened the island", "home")
        road.launch_again("folded the island", "hidden")
        check(eventually(lambda: focused(target_log), 10), "the fold handed the keyboard back")
        road.clicks_beside("after a second-launch fold")
        if DESKTOP == "sway":
            # sway's virtual keyboard asks no portal, so no one refuses it: there the last two
            # questions follow two more pastes.
            for turn in (4, 5):
                road.ask_to_paste(turn)
                road.back_to_window(f"after paste {turn}")
        elif DESKTOP == "x11":
            # Nor does anyone refuse XTest keys. There the last question is asked from another
            # window of the user's, clicked into just before the launch (the user worked in the
            # first one until then, where the paste before went): the paste goes there.
            other_log = os.path.join(HOME, "other.log")
            other = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-other", "#cc6633",
                                              other_log]), env={**desktop.env, "TARGET_PASTES": "1", "TARGET_ABOVE": "1"})
            try:
                check(eventually(lambda: os.path.exists(other_log) and window_box(desktop.env, "corvane-test-other"), 60),
                      "the other window opened")
                x, y, width, height = window_box(desktop.env, "corvane-test-other") or (0, 0, 0, 0)
                road.back_to_window(f"beside the other window at {x},{y} {width}x{height}")
                road.ask_to_paste(4)
                road.back_to_window("after paste 4")
                road.ask_to_paste(5, into=(other_log, (x + width // 2, y + height // 2)))
            finally:
                other.terminate()
                other.wait(timeout=10)
        else:
            # Started again with a desktop that refuses the keys: after a failed paste too, a
            # second launch opens the island and keeps it, with what is typed.
            stop_group(app)
            app = start_app_with_portal(exe, env, app_log_refused, portal_mode="refuse")
            road.app_log = app_log_refused
            check(eventually(lambda: app_ready(app_log_refused), 120), "the app started again")
            check(eventually(lambda: last_view(app_log_refused) == "hidden", 30), "the island starts folded again")
            road.back_to_window("after the restart")
            for turn in (4, 5):
                road.ask_to_paste(turn, pasted=False)
                road.back_to_window(f"after failed paste {turn}")
    finally:
        if app:
            stop_group(app)
        model.close()
        desktop.close()
        target.terminate()
        target.wait(timeout=10)
    compositor_log = Desktop.log_path()
    finish(("app log", app_log), ("app log, keys refused", app_log_refused), ("target window", target_log),
           ("model", model.summary(os.path.join(ROOT, "model.txt"))), ("compositor", compositor_log))


if __name__ == "__main__":
    main()
