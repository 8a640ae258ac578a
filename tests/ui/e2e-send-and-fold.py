"""e2e-send-and-fold.py APP FAKE_AGENT XPOINT_C OUT_DIR [BUSY]: under Xvfb the user opens the
island (a second launch), types a question, presses Enter and folds the island with Alt+Space a few
milliseconds later, as one does who sends and goes back to work. The real app, a fake Claude Code
signed in as its provider, must be asked each question whole, every time. The keys reach the web
page behind the fold: the island must not drop the Enter (or the last letters) it was given before
it folded. With BUSY n, n busy loops run beside the app on the same cores as long as the test, as a
loaded machine would. Run it through tests/support/with-xvfb."""

import multiprocessing
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import AgentApp  # noqa: E402

ROUNDS = 24
AWAY = (960, 900)   # below the island, where nothing keeps it open
# Milliseconds between the Enter and Alt+Space, round by round: at once, a quick hand, a slower one.
GAPS = (0, 5, 20, 60)


def holds_keyboard(log):
    return log.rfind("섬이 키보드를 받았어요") > log.rfind("섬이 키보드를 놓았어요")


def spin():
    while True:
        pass


def main():
    app_path, fake_agent, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    busy = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    loops = [multiprocessing.Process(target=spin, daemon=True) for _ in range(busy)]
    for loop in loops:
        loop.start()
    try:
        run(app_path, fake_agent, xpoint_c, out)
    finally:
        for loop in loops:
            loop.kill()
            loop.join()


def run(app_path, fake_agent, xpoint_c, out):
    with AgentApp(app_path, fake_agent, xpoint_c, out, "e2e-send-and-fold") as app:
        app.start([[{"text": "네"}, {"result": "네"}]] * ROUNDS)
        app.wait_log("열기 단축키: Alt + Space")
        missed = []
        for n in range(ROUNDS):
            app.wait_until("the island folded", lambda: app.view() == "hidden")
            opened = app.log_text().count("→ home")
            app.second_launch()
            app.wait_log("→ home", opened + 1)
            # The island holds the keyboard: its last word on it says so (one that kept it folded
            # says nothing new).
            app.wait_until("the island holding the keyboard", lambda: holds_keyboard(app.log_text()))
            question = f"fold {10 + n}"
            asked = len(app.questions_read())
            answered = app.log_text().count("답 끝")
            gap = GAPS[n % len(GAPS)]
            folds = app.log_text().count("→ hidden")
            app.point(*AWAY, "send-fold", question, gap)
            app.wait_log("→ hidden", folds + 1)
            typed = app.questions_typed_after(asked)
            if typed != [question]:
                shown = [line for line in app.log_text().splitlines() if "ui: " in line][-8:]
                missed.append(f"'{question}' (Alt+Space {gap} ms after Enter): the fake read {typed or 'nothing'}; "
                              f"the page last said {shown}")
                if len(missed) == 3:
                    app.fail(f"3 of the first {n + 1} questions sent and folded at once did not reach the model "
                             "whole:\n  " + "\n  ".join(missed))
                # Whatever was left in the ask box goes, so the next question starts clean (on this
                # failing path only, a while is given for a question that may not come).
                if app.view() != "home":
                    app.second_launch()
                    app.wait_until("the island open", lambda: app.view() == "home")
                asked = len(app.questions_read())
                app.point(*AWAY, "enter")
                deadline = time.monotonic() + 10
                while len(app.questions_read()) == asked and time.monotonic() < deadline:
                    time.sleep(0.1)
                app.wait_until("the answers", lambda: app.log_text().count("답 끝") >= len(app.questions_read()), 30)
            else:
                app.wait_log("답 끝", answered + 1)
            if app.view() != "hidden":
                app.point(*AWAY, "alt-space")
                app.wait_until("the island folded", lambda: app.view() == "hidden")
        if missed:
            app.fail(f"{len(missed)} of {ROUNDS} questions sent and folded at once did not reach the model whole:\n  "
                     + "\n  ".join(missed))
        print(f"e2e-send-and-fold: {ROUNDS} of {ROUNDS} questions sent and folded at once reached the model",
              flush=True)


if __name__ == "__main__":
    main()
