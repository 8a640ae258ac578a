"""approval_test.py CORVANE_EXECUTABLE: a confirmation waiting while the island is folded, and the
copied-text card's Ask, on a headless Wayland desktop (tests/support/with-sway, with-kwin or
with-gnome-shell). The real Claude Code CLI, answered by a scripted model on the loopback
messages API, runs `rm -f ~/keep.txt` through the app's command tool, which asks the user. The
user works in a maximised window that logs every key, opens the island with a second launch,
asks, and folds it with another as the confirmation comes:

- the folded island shows that a confirmation waits (not the writing pill), and a letter typed
  meanwhile reaches the user's window;
- sway and KWin: Escape, folded, answers no (the model is told, the file stays, the key reaches
  no window), and once answered Escape is the user's window's again; twice over. The app killed
  while the key is held: on sway the first Escape after takes the binding left behind away, the
  next reaches the window; on KWin the app started again frees it, and Escape's binding is read
  back from KGlobalAccel;
- GNOME Shell, where no client may catch a key: the pill says to press it, Escape goes on to the
  user's window, a press on the pill opens the island with its box, and Escape there answers no;
- sway and KWin: the copied-text card's Ask opens the island holding the keyboard: the question
  typed next reaches the model with the copied text, and no key the user's window; folding then
  gives the keyboard back.

Skipped (77) without the Claude Code CLI that scripts/install puts in place."""

import os
import subprocess
import sys
import time

from checks import (ROOT, as_user, check, eventually, finish, focused, island_box, last_view, log_count, log_text,
                    shared_copy, start_logged, stop_group, usable_app)
from desktops import DESKTOP, Desktop, held_after
from real_road import ScriptedModel, app_home_with_claude, claude_cli_or_skip, type_text

HERE = os.path.dirname(os.path.abspath(__file__))

HOME = os.path.join(ROOT, "home")
COMMAND_TOOL = "mcp__corvane__run_command"
QUESTION = "tidy"
REFUSED = "사용자가 거절했거나 답이 없어서 하지 않았어요."
ESCAPE = 1   # evdev
HELD = "접힌 섬: 기다리는 확인이 있어 Esc를 잡음"
NOT_HELD = "접힌 섬: 기다리는 확인에 Esc를 못 잡았어요"
LET_GO = "접힌 섬: Esc 놓음"
CARD_DRAWN = "섬 표시: clip:clip:"
GAINED, LOST = "섬이 키보드를 받았어요", "섬이 키보드를 놓았어요"


def keys_in(window_log, seen):
    """The keys the window logged after its first `seen` lines."""
    return [line.split()[1] for line in log_text(window_log).splitlines()[seen:] if line.startswith("key ")]


def kglobalaccel(env, path, method, *args):
    return subprocess.run(as_user(["gdbus", "call", "--session", "-d", "org.kde.kglobalaccel", "-o", path, "-m", method,
                                   *args]), env=env, capture_output=True, text=True).stdout


def kwin_escape_bound(env):
    """Whether KGlobalAccel has the app's action on Escape (Qt's key code)."""
    infos = kglobalaccel(env, "/component/corvane", "org.kde.kglobalaccel.Component.allShortcutInfos")
    return "'answer-no'" in infos and "[16777216]" in infos


def killed(app):
    """Kills the app's whole process group at once, as a crash would, and waits until all of it is
    gone: until then its socket still takes launches."""
    os.killpg(app.pid, 9)
    app.wait(timeout=30)

    def gone():
        try:
            os.killpg(app.pid, 0)
            return False
        except ProcessLookupError:
            return True
    check(eventually(gone, 30), "the killed app's processes are gone")


def lines_of(path):
    return len(log_text(path).splitlines())


class User:
    def __init__(self, exe, env, app_log, target_log, desktop, model):
        self.exe, self.env, self.app_log, self.target_log = exe, env, app_log, target_log
        self.desktop, self.model = desktop, model

    def launch_again(self, view, what):
        seen = log_count(self.app_log, "이미 켜져 있어서 떠 있는 섬을 불러요")
        subprocess.run(as_user([self.exe]), env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        check(eventually(lambda: log_count(self.app_log, "이미 켜져 있어서 떠 있는 섬을 불러요") > seen, 20) and
              eventually(lambda: last_view(self.app_log) == view, 20),
              f"a second launch {what} (last view {last_view(self.app_log)})")

    def tap(self, code):
        self.desktop.keyboard.send(f"keydown {code}")
        self.desktop.keyboard.send(f"keyup {code}")

    def ask_and_fold(self, n):
        """Opens the island, asks "tidy N", folds it once the confirmation waits."""
        started = time.monotonic()
        asking = log_count(self.app_log, "섬 표시: asking")
        self.launch_again("home", f"opened the island ({n})")
        check(eventually(lambda: held_after(self.app_log, started) is not None, 15),
              f"the open island holds the keyboard ({n})")
        type_text(self.desktop.keyboard, f"{QUESTION} {n}\n")
        check(eventually(lambda: log_count(self.app_log, "ui: 확인 기다림") >= n, 90),
              f"the confirmation came ({n})")
        self.launch_again("hidden", f"folded the island with the confirmation waiting ({n})")
        check(eventually(lambda: log_count(self.app_log, "섬 표시: asking") > asking, 15),
              f"the folded island shows the waiting confirmation ({n})")
        after_fold = log_text(self.app_log).split("→ hidden")[-1]
        check("섬 표시: working" not in after_fold, f"no writing pill while the confirmation waits ({n})")
        check(eventually(lambda: focused(self.target_log), 10), f"the fold gave the user's window the keyboard ({n})")
        # A letter typed now goes to the user's window, not into the folded island.
        seen = lines_of(self.target_log)
        self.tap(16)
        check(eventually(lambda: keys_in(self.target_log, seen) == ["q"], 10),
              f"a letter typed while folded reached the user's window ({n}; saw {keys_in(self.target_log, seen)})")

    def refused(self, answers, keep, n):
        check(eventually(lambda: len(self.model.tool_answers()) > answers, 60), f"the model was told the answer ({n})")
        told = (self.model.tool_answers() or ["(nothing)"])[-1]
        check(REFUSED in told, f"the model was told of the refusal ({n}; told {told})")
        check(os.path.exists(keep), f"the file the refused command would remove is still there ({n})")

    def escape_reaches_window(self, what):
        seen = lines_of(self.target_log)
        self.tap(ESCAPE)
        check(eventually(lambda: keys_in(self.target_log, seen) == ["Escape"], 10),
              f"Escape reached the user's window ({what}; saw {keys_in(self.target_log, seen)})")

    def escape_folded(self, n, keep):
        """sway and KWin: Escape answers the folded confirmation no, and reaches no window."""
        check(eventually(lambda: log_count(self.app_log, HELD) >= n, 15), f"Escape is held while folded ({n})")
        answers = len(self.model.tool_answers())
        seen = lines_of(self.target_log)
        if DESKTOP == "kwin":
            check(kwin_escape_bound(self.desktop.env), f"KGlobalAccel holds Escape for the app ({n})")
        self.tap(ESCAPE)
        self.refused(answers, keep, n)
        check("Escape" not in keys_in(self.target_log, seen), f"the answering Escape reached no window ({n})")
        check(eventually(lambda: log_count(self.app_log, LET_GO) >= n, 15), f"Escape was let go once answered ({n})")
        if DESKTOP == "kwin":
            check(eventually(lambda: not kwin_escape_bound(self.desktop.env), 10),
                  f"KGlobalAccel's action is gone once answered ({n})")
        check(eventually(lambda: last_view(self.app_log) == "hidden", 5), f"the island stayed folded ({n})")
        self.escape_reaches_window(f"once answered ({n})")

    def press_pill(self, n, keep):
        """GNOME Shell: the pill says to press it; Escape is the window's; a press opens the box."""
        check(eventually(lambda: log_count(self.app_log, "섬 표시: asking:press") >= n, 15),
              f"the folded pill says to press it ({n})")
        check(log_count(self.app_log, NOT_HELD) == 1, f"the log said once that Escape cannot be held ({n})")
        check(log_count(self.app_log, HELD) == 0, f"no Escape was claimed held ({n})")
        self.escape_reaches_window(f"folded with the confirmation waiting ({n})")
        # The window catches up with the fold: until then it can still be the open island's.
        box = eventually(lambda: (lambda b: b if b and b[3] <= 60 else None)(island_box(self.desktop.env)), 15)
        check(box is not None, f"the folded island is mapped as its pill ({n}; {island_box(self.desktop.env)})")
        x, y, w, h = box or (960, 0, 0, 30)
        answers = len(self.model.tool_answers())
        started = time.monotonic()
        for _ in range(5):
            self.desktop.pointer.click(x + w // 2, y + h // 2)
            if eventually(lambda: last_view(self.app_log) == "home", 5):
                break
        check(last_view(self.app_log) == "home", f"a press on the pill opened the island ({n})")
        check(eventually(lambda: held_after(self.app_log, started) is not None, 15),
              f"the island opened by the pill holds the keyboard ({n})")
        check(len(self.model.tool_answers()) == answers, f"nothing was answered before the user did ({n})")
        self.tap(ESCAPE)
        self.refused(answers, keep, n)

    def card_ask(self, at):
        """A copy shows the copied-text card; its Ask opens the island with the keyboard."""
        drawn = log_count(self.app_log, CARD_DRAWN)
        copied = "copied words one"
        subprocess.run(as_user(["wl-copy", copied]), env=self.desktop.env, check=True, timeout=30)
        check(eventually(lambda: log_count(self.app_log, CARD_DRAWN) > drawn, 20), "the copy showed the copied-text card")
        seen = lines_of(self.target_log)
        self.desktop.pointer.move(*at)
        for _ in range(5):
            time.sleep(0.5)
            self.desktop.pointer.click(*at)
            if eventually(lambda: last_view(self.app_log) == "home", 5):
                break
        check(last_view(self.app_log) == "home", f"the card's Ask at {at} opened the island")
        # The island's last word on the keyboard since the card came is that it holds it. On KWin
        # the press itself gives the folded island the keyboard before the page opens it, so the
        # word may come before the view changes.
        def since_card():
            return log_text(self.app_log).rsplit(CARD_DRAWN, 1)[-1]
        check(eventually(lambda: (lambda t: t.rfind(GAINED) > t.rfind(LOST))(since_card()), 15),
              f"the island opened by the card's Ask holds the keyboard (since the card: {since_card()[-300:]!r})")
        type_text(self.desktop.keyboard, "what is it\n")
        check(eventually(lambda: self.model.asked("what is it") and self.model.asked(copied), 60),
              "the question typed after the card's Ask reached the model with the copied text")
        check(keys_in(self.target_log, seen) == [], f"no key reached the user's window ({keys_in(self.target_log, seen)})")


def main():
    claude_cli_or_skip()
    exe = usable_app(os.path.abspath(sys.argv[1]))
    desktop = Desktop()
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    target_log = os.path.join(HOME, "target.log")
    target = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-target", "#00ff00", target_log]),
                              env={**desktop.env, "TARGET_MAXIMIZED": "1"})
    check(eventually(lambda: os.path.exists(target_log) and log_count(target_log, "ready"), 90), "the user's window opened")
    model = ScriptedModel(ROOT, COMMAND_TOOL, {"command": "rm -f ~/keep.txt"}, QUESTION)
    app_log = os.path.join(ROOT, "app.log")
    env = app_home_with_claude(desktop.app_env(), model)
    if DESKTOP == "sway":
        # As a sway session's programs have it: the compositor's IPC socket.
        env["SWAYSOCK"] = os.environ["SWAYSOCK"]
    # On KWin the app is on the desktop's own session bus, where KGlobalAccel answers.
    app_argv = [exe] if DESKTOP == "kwin" else ["dbus-run-session", "--", exe]
    keep = os.path.join(env["HOME"], "keep.txt")
    with open(keep, "w") as f:
        f.write("keep me\n")
    app = None
    try:
        desktop.pointer.click(960, 700)
        check(desktop.wake_keyboard(target_log), "the user's window takes keys")
        app = start_logged(app_argv, env, app_log)
        check(eventually(lambda: "Claude Code 상태: plan" in log_text(app_log) and "ui: 페이지 시작" in log_text(app_log),
                         120), "the app started with Claude Code signed in")
        check(eventually(lambda: last_view(app_log) == "hidden", 30), "the island starts folded")
        check(eventually(lambda: focused(target_log), 10), "the user's window has the keyboard")
        user = User(exe, env, app_log, target_log, desktop, model)
        for n in (1, 2):
            user.ask_and_fold(n)
            if DESKTOP in ("sway", "kwin"):
                user.escape_folded(n, keep)
            else:
                user.press_pill(n, keep)
                user.launch_again("hidden", f"folded the island after the answer ({n})")
            check(eventually(lambda: log_count(app_log, "답 끝") >= n, 60), f"the answer ended ({n})")
            check(eventually(lambda: focused(target_log), 10), f"the user's window has the keyboard again ({n})")

        # Data control (sway, KWin) lets the folded island hear another app's copy, whoever made
        # it. GNOME has no data control for wl-copy to copy with; the card's Ask there, after a
        # copy in the user's window, is in keyboard_rounds_test.py.
        if DESKTOP in ("sway", "kwin"):
            user.card_ask((1098, 50))
            user.launch_again("hidden", "folded the island after the card's question")
            check(eventually(lambda: focused(target_log), 10), "the fold gave the user's window the keyboard back")

        if DESKTOP == "sway":
            # The app dies while Escape is bound: the binding it left sends a launch that finds no
            # app, which takes the binding away; Escape is the window's from the next press on.
            user.ask_and_fold(3)
            check(eventually(lambda: log_count(app_log, HELD) >= 3, 15), "Escape is held before the app dies")
            killed(app)
            app = None
            # The first press runs the launch that finds no app; the user presses again once it
            # has gone (a press meanwhile still runs the binding).
            seen = lines_of(target_log)
            user.tap(ESCAPE)
            for _ in range(5):
                if eventually(lambda: "Escape" in keys_in(target_log, seen), 5):
                    break
                user.tap(ESCAPE)
            check("Escape" in keys_in(target_log, seen), "Escape reached the user's window again after the app "
                  f"died holding it (saw {keys_in(target_log, seen)})")
        elif DESKTOP == "kwin":
            # The app dies while Escape is held; started again, it frees the key.
            user.ask_and_fold(3)
            check(eventually(lambda: log_count(app_log, HELD) >= 3, 15), "Escape is held before the app dies")
            killed(app)
            check(kwin_escape_bound(desktop.env), "the dead app's action stayed on Escape")
            app_log = os.path.join(ROOT, "app-again.log")
            app = start_logged(app_argv, env, app_log)
            check(eventually(lambda: "ui: 페이지 시작" in log_text(app_log), 120), "the app started again")
            user.app_log = app_log
            check(eventually(lambda: not kwin_escape_bound(desktop.env), 10),
                  "the app started again took away the action it left on Escape")
            user.escape_reaches_window("the app started again after it died holding it")
    finally:
        if app:
            stop_group(app)
        model.close()
        desktop.close()
        target.terminate()
        target.wait(timeout=10)
    compositor_log = Desktop.log_path()
    finish(("app log", app_log), ("target window", target_log), ("compositor", compositor_log))


if __name__ == "__main__":
    main()
