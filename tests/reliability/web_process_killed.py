"""web_process_killed.py APP FAKE_CLAUDE XPOINT_C OUT_DIR: the page's web process killed while an
answer streams (run it through tests/support/with-xvfb). The app must stay up, load its page
again, let the turn end, and answer the next question, which must reach the new page whole."""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import AgentApp  # noqa: E402

STREAMED = [{"text": f"조각 {n} "} for n in range(40)]
NEXT_ANSWER = "The page came back and answered."


def main():
    app_path, fake_claude, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    with AgentApp(app_path, fake_claude, xpoint_c, out, "web-process-killed") as app:
        slow = []
        for step in STREAMED:
            slow += [step, {"sleep_ms": 50}]
        app.start([slow + [{"result": "".join(s["text"] for s in STREAMED)}],
                   [{"text": NEXT_ANSWER}, {"result": NEXT_ANSWER}]])
        app.unfold()
        app.ask_until_read("stream a long answer")
        time.sleep(0.5)   # a few pieces are on the page
        web = app.web_processes()
        if not web:
            app.fail("no web process to kill")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        app.wait_log("페이지 시작", count=2, timeout=60)
        app.wait_until("a new web process", lambda: app.web_processes() and app.web_processes() != web)
        # The turn the page lost ends in the app all the same: the next question is not refused as
        # one asked during a turn.
        time.sleep(2.5)
        app.unfold()
        app.ask_until_read("and now")
        app.wait_log(f"답 끝 ({len(NEXT_ANSWER)}자)", timeout=90)
        if len(app.questions_read()) != 2:
            app.fail(f"the fake read {len(app.questions_read())} questions, not 2")
        time.sleep(1.5)   # the typewriter finishes writing the answer out
        app.shot("web-process-killed-next-answer.png")
        if app.proc.poll() is not None:
            app.fail("the app ended")
        for line in app.log_text().splitlines():
            if "ui: " in line or "페이지" in line:
                print("web-process-killed:", line, flush=True)


if __name__ == "__main__":
    main()
