"""e2e-type-at-once.py APP FAKE_AGENT XPOINT_C OUT_DIR: the user presses Alt+Space under Xvfb and
types a question and Enter at once, with no pause after the shortcut, as a quick hand does; the
real app, a fake Claude Code signed in as its provider, must be asked each question whole: no
letter lost while the island is still unfolding, and the Enter never lost (a question silently not
sent). Then Alt+Space folds the island again, and the next question is typed. The pointer rests
on a window of the user's that logs every key it gets: with no window manager, keys the island
does not take go there, and a failure says which.
- In the first rounds, the first Alt+Space after start-up among them, the app is stopped from
  before the shortcut until its keys are all typed, as a busy machine may give it no time between
  them (nor its page the time to report the fold before): the keys must wait for the island.
- In later rounds the user clicks below the island just before the shortcut, as one does leaving
  another window: that click must not fold the island it opens.
- In the last rounds the pointer brings out the capsule at the top edge first, and the shortcut
  comes as it leaves: the page opens the island from the capsule, which the app took for open.
Run it through tests/support/with-xvfb."""

import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from key_log import keys, lines, wait_for  # noqa: E402
from real_app import AgentApp  # noqa: E402

USER_WINDOW = os.path.join(HERE, "..", "shell", "wayland", "target_window.py")

ROUNDS = 34
STALLED = 3             # the first rounds type while the app is stopped
CLICK_FIRST_FROM = 20   # rounds from here on start with a click
PEEK_FROM = 30          # rounds from here on start with the capsule out
AWAY = (960, 900)   # the pointer rests below the island, where nothing keeps it open
TOP_EDGE = (960, 0)
# The user's window under the pointer there, clear of the island: with no window manager the keys
# follow the pointer into it whenever the island does not hold the keyboard.
USER_AT = "1920x480+0+600"


def last_said(app):
    """The app's latest lines on toggles, the keyboard and the page's views."""
    said = [line for line in app.log_text().splitlines() if "ui: " in line or "토글" in line or "키보드" in line]
    return said[-10:]


def main():
    app_path, fake_agent, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    with AgentApp(app_path, fake_agent, xpoint_c, out, "e2e-type-at-once") as app:
        app.start([[{"text": "네"}, {"result": "네"}]] * ROUNDS)
        user_log = os.path.join(app.home, "user-window.log")
        user = subprocess.Popen(["/usr/bin/python3", USER_WINDOW, "user-window", "#3366cc", user_log],
                                env={**app.env, "GDK_BACKEND": "x11", "TARGET_GEOMETRY": USER_AT},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not wait_for(app, "the user's window", lambda: "ready" in lines(user_log), 30):
                app.fail(f"the user's window never showed: {lines(user_log)}")
            rounds(app, user_log)
        finally:
            user.terminate()
            user.wait()


def rounds(app, user_log):
    app.wait_log("열기 단축키: Alt + Space")
    for n in range(ROUNDS):
        app.wait_until("the island folded", lambda: app.view() == "hidden")
        # Two-digit numbers: a question that lost a letter is never another's.
        question = f"mem {10 + n}"
        asked = len(app.questions_read())
        answered = app.log_text().count("답 끝")
        user_keys = len(keys(user_log))
        if PEEK_FROM <= n:
            app.point(*TOP_EDGE)
            app.wait_until("the capsule at the top edge", lambda: app.view() == "capsule")
        elif CLICK_FIRST_FROM <= n:
            app.point(*AWAY, "click")
        if n < STALLED:
            os.kill(app.proc.pid, signal.SIGSTOP)
            try:
                app.point(*AWAY, "alt-space", question + "\n")
            finally:
                os.kill(app.proc.pid, signal.SIGCONT)
        else:
            app.point(*AWAY, "alt-space", question + "\n")
        typed = app.questions_typed_after(asked)
        if typed != [question]:
            # The shortcut's own Alt reaches the user's window before the island has the keyboard.
            # Rounds after a miss would start from whatever it left: the first one is told.
            app.fail(f"round {n + 1} of {ROUNDS}: '{question}' typed at once after Alt+Space did not reach the "
                     f"model whole: it read {typed or 'nothing'}; the user's window got "
                     f"{keys(user_log)[user_keys:]}; the app last said {last_said(app)}")
        app.wait_log("답 끝", answered + 1)
        if app.view() != "hidden":
            app.point(*AWAY, "alt-space")
    print(f"e2e-type-at-once: {ROUNDS} of {ROUNDS} questions typed at once reached the model whole", flush=True)


if __name__ == "__main__":
    main()
