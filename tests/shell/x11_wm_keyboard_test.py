"""x11_wm_keyboard_test.py APP FAKE_CLAUDE XPOINT_C TARGET_WINDOW_PY: the keyboard on an X11 desktop
with a real window manager (mutter in X11 mode on the Xvfb of tests/support/with-x11-mutter), a window
of the user's focused. A second launch opens the island: it takes the keyboard, so a question
typed at once (no click) reaches the ask box and the model, and not one key reaches the user's
window. A second launch then folds the island: the keyboard goes back to the user's window, which
gets the keys typed next."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from key_log import keys, lines, wait_for  # noqa: E402
from real_app import AgentApp  # noqa: E402

QUESTION = "mem 14 quick fox"
AFTER_FOLD = "xyz"
GAINED, LOST = "섬이 키보드를 받았어요", "섬이 키보드를 놓았어요"
# Away from the island at the top edge, so the pointer plays no part.
KEYS_AT = (960, 1000)




def main():
    app_path, fake_agent, xpoint_c, target_py = map(os.path.abspath, sys.argv[1:5])
    with AgentApp(app_path, fake_agent, xpoint_c, None, "x11-wm-keyboard") as app:
        user = None
        try:
            app.start([[{"text": "an answer"}, {"result": "an answer"}]])
            user_log = os.path.join(app.home, "user-window.log")
            user = subprocess.Popen(["/usr/bin/python3", target_py, "user-window", "#3366cc", user_log],
                                    env={**app.env, "GDK_BACKEND": "x11"}, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_for(app, "the user's window", lambda: "focus in" in lines(user_log), 30):
                app.fail(f"the user's window never got the keyboard: {lines(user_log)}")
            if app.view() == "home":
                app.fail("the island should start folded, the page shows it open")

            # The launch opens the island; keys typed as soon as it holds the keyboard go there.
            gained = app.log_text().count(GAINED)
            opened = app.log_text().count("→ home")
            app.second_launch()
            app.wait_log("→ home", opened + 1)
            if not wait_for(app, "the island's keyboard", lambda: app.log_text().count(GAINED) > gained, 15):
                print("x11-wm-keyboard: the island never said it got the keyboard; typing anyway", flush=True)
            app.point(*KEYS_AT, "type", QUESTION)
            app.point(*KEYS_AT, "enter")
            asked = wait_for(app, "the question", lambda: any(QUESTION in str(q) for q in app.questions_read()), 30)
            stray = keys(user_log)
            if stray:
                app.fail(f"after the opening launch, keys reached the user's window: {stray} "
                         f"(expected none; the model read {app.questions_read()})")
            if not asked:
                app.fail(f"the model never read '{QUESTION}' typed after the opening launch: {app.questions_read()}")
            app.wait_log("답 끝", timeout=60.0)

            # The launch folds the island; the keyboard goes back to the user's window.
            lost = app.log_text().count(LOST)
            focus_ins = lines(user_log).count("focus in")
            app.second_launch()
            back = wait_for(app, "the keyboard back", lambda: lines(user_log).count("focus in") > focus_ins, 15)
            if not back:
                app.fail(f"the user's window never got the keyboard back after the folding launch "
                         f"(island let go: {app.log_text().count(LOST) > lost}, page shows {app.view()}); "
                         f"its log: {lines(user_log)[-6:]}")
            app.point(*KEYS_AT, "type", AFTER_FOLD)
            if not wait_for(app, "keys in the user's window", lambda: keys(user_log)[-len(AFTER_FOLD):] == list(AFTER_FOLD), 10):
                app.fail(f"after the folding launch the user's window should get {list(AFTER_FOLD)}, "
                         f"it got {keys(user_log)}")
            if app.log_text().count(LOST) <= lost:
                app.fail("the island gave the keyboard back without logging that it let go of it")
            print("x11-wm-keyboard: the opening launch took the keyboard, the folding one gave it back", flush=True)
        finally:
            if user:
                user.kill()
                user.wait()


if __name__ == "__main__":
    main()
