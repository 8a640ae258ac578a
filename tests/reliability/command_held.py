"""command_held.py APP FAKE_CLAUDE XPOINT_C OUT_DIR: a command that deletes waits for the user in
the real app (run it through tests/support/with-xvfb).

A question is asked of the fake Claude Code, which holds its turn open; a tool server (the app's
own executable started as the agent starts it) calls run_command with `flock LOCK rm -f FILE`.
The call must not come back while the question stands, the file must stay, and when nobody
answers, the question's two minutes end in the refusal text with the file still there."""

import json
import os
import selectors
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pipe_load import held_turn  # noqa: E402
from real_app import AgentApp  # noqa: E402

REFUSED = "사용자가 거절했거나 답이 없어서 하지 않았어요."
QUESTION_SECONDS = 120


def call(server, selector, message, timeout):
    """Sends one request and returns its answer, or None when none came within timeout."""
    server.stdin.write((json.dumps(message) + "\n").encode())
    server.stdin.flush()
    buffer = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in buffer:
        left = deadline - time.monotonic()
        if left <= 0 or not selector.select(timeout=left):
            return None
        chunk = os.read(server.stdout.fileno(), 65536)
        if not chunk:
            return None
        buffer += chunk
    return json.loads(buffer.split(b"\n")[0])


def main():
    app_path, fake_claude, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    with AgentApp(app_path, fake_claude, xpoint_c, out, "command-held") as app:
        command, _, let_go = held_turn(app, 0)
        target = os.path.join(app.home, "notes.txt")
        with open(target, "w") as f:
            f.write("keep")
        server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=app.env, cwd=app.home)
        os.set_blocking(server.stdout.fileno(), False)
        selector = selectors.DefaultSelector()
        selector.register(server.stdout, selectors.EVENT_READ)
        if call(server, selector, {"jsonrpc": "2.0", "id": 1, "method": "initialize",
                                   "params": {"protocolVersion": "2025-06-18"}}, 30) is None:
            app.fail("the tool server never answered initialize")
        deleting = f"flock {os.path.join(app.home, 'lock')} rm -f {target}"
        asked_at = time.monotonic()
        answer = call(server, selector, {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                                         "params": {"name": "run_command", "arguments": {"command": deleting}}},
                      QUESTION_SECONDS + 60)
        held = time.monotonic() - asked_at
        if answer is None:
            app.fail(f"no answer to the deleting command within {QUESTION_SECONDS + 60} s")
        texts = [block.get("text") for block in answer.get("result", {}).get("content", [])]
        if texts != [REFUSED] or not answer["result"].get("isError"):
            app.fail(f"the unanswered question did not end in the refusal: {answer}")
        if held < QUESTION_SECONDS - 5:
            app.fail(f"the call came back after {held:.1f} s, before the question's two minutes")
        with open(target) as f:
            if f.read() != "keep":
                app.fail("the file changed although nobody said yes")
        print(f"{app.name}: the deleting command waited {held:.1f} s for an answer, then was refused; "
              "the file stayed", flush=True)
        server.stdin.close()
        server.wait(timeout=30)
        let_go()


if __name__ == "__main__":
    main()
