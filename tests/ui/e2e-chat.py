"""e2e-chat.py APP FAKE_AGENT XPOINT_C OUT_DIR [codex]: a question typed into the real app under Xvfb (run
it through tests/support/with-xvfb) is answered by a fake Claude Code, and the streamed answer
reaches the page. The profile is a throw-away home with the fake as ~/.local/bin/claude, signed in
with a plan, and Claude Code saved as the provider. A second launch unfolds the island; a click in
the ask box, the question typed and Enter send it. The fake must have been asked the question, and
the page, which logs the answer's length once the turn is done, must hold the whole streamed
answer. A screenshot of it goes to OUT_DIR/e2e-chat-answer.png (e2e-chat-failed.png when it does
not come). With "codex" the fake is Codex, signed in with a ChatGPT plan and saved as the provider. Positions follow the island's fixed geometry on a 1920 px screen."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import AgentApp  # noqa: E402

QUESTION = "what is on my screen"
# A few deltas with pauses between them, so the page draws the answer while it still grows.
DELTAS = ["The fake agent ", "streamed this ", "answer in ", "four parts."]
ANSWER = "".join(DELTAS)
# Codex answers in whole messages, which the page gets one by one with an empty line between.
MESSAGES = ["The fake Codex answered", "in two messages."]
CODEX_ANSWER = "\n\n".join(MESSAGES)


def main():
    app_path, fake_agent, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    codex = sys.argv[5:6] == ["codex"]
    prefix = "e2e-chat-codex" if codex else "e2e-chat"
    steps = []
    if codex:
        steps.append({"thread": "0199a213-81c0-7800-8aa1-bbab2a035a53"})
        for i, message in enumerate(MESSAGES):
            if i:
                steps.append({"sleep_ms": 150})
            steps.append({"message": message})
        steps.append({"completed": True})
    else:
        for i, delta in enumerate(DELTAS):
            if i:
                steps.append({"sleep_ms": 150})
            steps.append({"text": delta})
        # The plan's usage, then the end of the turn.
        steps.append({"rate": {"rateLimitType": "five_hour", "status": "allowed", "utilization": 0.25}})
        steps.append({"result": ANSWER})
    answer = CODEX_ANSWER if codex else ANSWER
    with AgentApp(app_path, fake_agent, xpoint_c, out, prefix, "codex" if codex else "claude") as app:
        app.start([steps])
        app.unfold()
        app.ask_until_read(QUESTION)
        app.wait_log(f"답 끝 ({len(answer)}자)", timeout=90.0)
        time.sleep(1.5)      # the typewriter finishes writing the answer out
        app.shot(f"{prefix}-answer.png")
        if QUESTION not in json.dumps(app.questions_read(), ensure_ascii=False):
            app.fail(f"the fake was not asked '{QUESTION}': {app.questions_read()}")
        for line in app.log_text().splitlines():
            if "ui: " in line:
                print("e2e-chat:", line, flush=True)


if __name__ == "__main__":
    main()
