"""e2e-clip.py APP FAKE_AGENT XPOINT_C OUT_DIR: two texts copied one after the other by xclip while the
real app under Xvfb (run it through tests/support/with-xvfb) is folded, with a fake Claude Code
signed in. The copied-text card must be drawn for the first copy and drawn anew for the second (the
page logs each card it draws with its number), never left showing the first. A screenshot of the
card for the second copy goes to OUT_DIR/e2e-clip-card.png, to be looked at. The card's Ask button,
on the card's right part, then opens the island with the card's text in the ask box: a press
there is the card's own, never one outside it that folds the card."""

import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import ASK, AgentApp  # noqa: E402

FIRST = "the first copied words"
SECOND = "the second copied words"
DRAWN = "섬 표시: clip:clip:"
CARD_ASK = (1098, 50)   # the card's Ask button, left of its close button at the card's right end
OUTSIDE = "바깥 누름"


def main():
    app_path, fake_agent, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    owners = []
    with AgentApp(app_path, fake_agent, xpoint_c, out, "e2e-clip") as app:
        try:
            check(app, owners)
        finally:
            for owner in owners:
                if owner.poll() is None:
                    owner.kill()
                owner.wait()


def check(app, owners):
    app.start([[{"text": "An answer."}, {"result": "An answer."}]])
    # A saved provider peeks out and folds away; on a slow start the page may not know the
    # provider yet at its first step and unfold with the chooser, which a second launch folds.
    app.wait_until("the island peeking or unfolding",
                   lambda: "view capsule → hidden" in app.log_text() or "view hidden → home" in app.log_text())
    if "view hidden → home" in app.log_text():
        app.second_launch()
        app.wait_log("view home → hidden")

    def copy(text):
        # xclip stays in the foreground (-quiet) and serves the copy until another takes the clipboard.
        owner = subprocess.Popen(["/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=app.env)
        owners.append(owner)
        owner.stdin.write(text.encode())
        owner.stdin.close()

    copy(FIRST)
    app.wait_log(DRAWN, 1)
    copy(SECOND)
    app.wait_log(DRAWN, 2)
    drawn = re.findall(re.escape(DRAWN) + r"\S*", app.log_text())
    if len(set(drawn)) != 2:
        app.fail(f"the second copy's card was not drawn as a card of its own: {drawn}")
    time.sleep(2.5)     # the card's entrance, slow on a loaded software-rendered display
    app.shot("e2e-clip-card.png")
    print(f"e2e-clip: drawn {drawn}", flush=True)
    ask_from_card(app)


def ask_from_card(app):
    # The pointer comes to the button first, as a hand does; the island catches the mouse once the
    # watcher has seen it there, so a click that came too early went to the desktop and is repeated.
    app.point(*CARD_ASK)
    for _ in range(5):
        app.point(*CARD_ASK, "click")
        try:
            app.wait_until("the island unfolding from the card, or a press taken as outside it",
                           lambda: "view hidden → home" in app.log_text() or OUTSIDE in app.log_text(), 10)
            break
        except SystemExit:
            if app.proc.poll() is not None or OUTSIDE in app.log_text():
                raise
    if OUTSIDE in app.log_text():
        app.fail(f"the press on the card's Ask at {CARD_ASK} was taken as one outside the card")
    app.wait_log("view hidden → home")
    time.sleep(2.5)     # the island's unfolding
    # What the ask box holds goes to the agent as it stands.
    app.point(*ASK, "click")
    app.point(*ASK, "enter")
    app.wait_until("the fake reading the question", lambda: app.questions_read())
    asked = json.dumps(app.questions_read()[0]["input"], ensure_ascii=False)
    if SECOND not in asked:
        app.fail(f"the card showed '{SECOND}' but Ask sent {asked}")
    print(f"e2e-clip: Ask sent {asked}", flush=True)


if __name__ == "__main__":
    main()
