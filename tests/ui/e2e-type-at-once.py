"""e2e-type-at-once.py APP FAKE_AGENT XPOINT_C OUT_DIR: the user presses Alt+Space under Xvfb and
types a question and Enter at once, with no pause after the shortcut, as a quick hand does; the
real app, a fake Claude Code signed in as its provider, must be asked each question whole: no
letter lost while the island is still unfolding, and the Enter never lost (a question silently not
sent). Then Alt+Space folds the island again, and the next question is typed. In the last rounds
the user clicks below the island just before the shortcut, as one does leaving another window:
that click must not fold the island it opens. In the first rounds, the first Alt+Space after
start-up among them, the app is stopped from before the shortcut until its keys are all typed, as a
busy machine may give it no time between them: they must wait for the island rather than go to
the window under the pointer. Run it through tests/support/with-xvfb."""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import AgentApp  # noqa: E402

ROUNDS = 30
CLICK_FIRST_FROM = 20   # rounds from here on start with a click
STALLED = 3             # the first rounds type while the app is stopped
AWAY = (960, 900)   # the pointer rests below the island, where nothing keeps it open


def main():
    app_path, fake_agent, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    with AgentApp(app_path, fake_agent, xpoint_c, out, "e2e-type-at-once") as app:
        app.start([[{"text": "네"}, {"result": "네"}]] * ROUNDS)
        app.wait_log("열기 단축키: Alt + Space")
        missed = []
        for n in range(ROUNDS):
            app.wait_until("the island folded", lambda: app.view() == "hidden")
            # Two-digit numbers: a question that lost a letter is never another's.
            question = f"mem {10 + n}"
            asked = len(app.questions_read())
            answered = app.log_text().count("답 끝")
            if n >= CLICK_FIRST_FROM:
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
                shown = [line for line in app.log_text().splitlines() if "ui: " in line][-6:]
                missed.append(f"'{question}': the fake read {typed or 'nothing'}; the page last said {shown}")
                # Whatever was left in the ask box goes, so the next question starts clean.
                app.point(*AWAY, "escape")
            else:
                app.wait_log("답 끝", answered + 1)
            if app.view() != "hidden":
                app.point(*AWAY, "alt-space")
        if missed:
            app.fail(f"{len(missed)} of {ROUNDS} questions typed at once after Alt+Space did not reach the "
                     "model whole:\n  " + "\n  ".join(missed))
        print(f"e2e-type-at-once: {ROUNDS} of {ROUNDS} questions typed at once reached the model whole", flush=True)


if __name__ == "__main__":
    main()
