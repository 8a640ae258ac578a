"""e2e-chat.py APP FAKE_AGENT XPOINT_C OUT_DIR [codex]: a question typed into the real app under Xvfb
(run it through tests/support/with-xvfb) is answered by a fake Claude Code (or, with "codex", a fake
Codex), and the streamed answer reaches the page. The profile is a throw-away home with the fake as
~/.local/bin/claude (~/.local/bin/codex), signed in with a plan, and that agent's provider saved. A second launch unfolds the island; a click in
the ask box, the question typed and Enter send it. The fake must have been asked the question, and
the page, which logs the answer's length once the turn is done, must hold the whole streamed
answer. A screenshot of it goes to OUT_DIR/e2e-chat-answer.png (e2e-chat-failed.png when it does
not come; both named e2e-chat-codex-… for Codex). Positions follow the island's fixed geometry on a 1920 px screen."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import stop_tree, throwaway_env  # noqa: E402

QUESTION = "what is on my screen"
# A few deltas with pauses between them, so the page draws the answer while it still grows.
DELTAS = ["The fake agent ", "streamed this ", "answer in ", "four parts."]
ANSWER = "".join(DELTAS)
# Codex answers in whole messages, which the page gets one by one with an empty line between.
MESSAGES = ["The fake Codex answered", "in two messages."]
CODEX_ANSWER = "\n\n".join(MESSAGES)
ASK = (800, 58)      # the ask box of the unfolded island with an empty answer pane


def install_fake_claude(home, fake_claude):
    """~/.local/bin/claude starting the fake with its scenario; returns the scenario's path."""
    scenario = os.path.join(home, "scenario.json")
    steps = []
    for i, delta in enumerate(DELTAS):
        if i:
            steps.append({"sleep_ms": 150})
        steps.append({"text": delta})
    # The plan's usage, then the end of the turn.
    steps.append({"rate": {"rateLimitType": "five_hour", "status": "allowed", "utilization": 0.25}})
    steps.append({"result": ANSWER})
    with open(scenario, "w") as f:
        json.dump({"auth": json.dumps({"loggedIn": True, "authMethod": "claude.ai"}), "replies": [steps]}, f)
    bin_dir = os.path.join(home, ".local", "bin")
    os.makedirs(bin_dir)
    claude = os.path.join(bin_dir, "claude")
    with open(claude, "w") as f:
        f.write(f"#!/bin/sh\nexec '{fake_claude}' --scenario '{scenario}' \"$@\"\n")
    os.chmod(claude, 0o755)
    return scenario


def install_fake_codex(home, fake_codex):
    """~/.local/bin/codex starting the fake with its scenario; returns the scenario's path."""
    scenario = os.path.join(home, "scenario.json")
    steps = [{"thread": "0199a213-81c0-7800-8aa1-bbab2a035a53"}]
    for i, message in enumerate(MESSAGES):
        if i:
            steps.append({"sleep_ms": 150})
        steps.append({"message": message})
    steps.append({"completed": True})
    with open(scenario, "w") as f:
        json.dump({"login": "Logged in using ChatGPT", "runs": [steps]}, f)
    bin_dir = os.path.join(home, ".local", "bin")
    os.makedirs(bin_dir)
    codex = os.path.join(bin_dir, "codex")
    with open(codex, "w") as f:
        f.write(f"#!/bin/sh\nexec '{fake_codex}' --scenario '{scenario}' \"$@\"\n")
    os.chmod(codex, 0o755)
    return scenario


def main():
    app, fake_agent, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    codex = sys.argv[5:6] == ["codex"]
    prefix = "e2e-chat-codex" if codex else "e2e-chat"
    answer = CODEX_ANSWER if codex else ANSWER
    os.makedirs(out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="corvane-e2e-chat-")
    proc = None
    try:
        env = throwaway_env(home)
        env["PATH"] = "/usr/bin:/bin"   # only the fake in ~/.local/bin is a claude to find
        xpoint = os.path.join(home, "xpoint")
        subprocess.run(["gcc", "-O2", "-o", xpoint, xpoint_c, "-lX11", "-lXtst"], check=True)
        scenario = install_fake_codex(home, fake_agent) if codex else install_fake_claude(home, fake_agent)
        data = os.path.join(env["XDG_DATA_HOME"], "kr.corvane.app")
        os.makedirs(data)
        with open(os.path.join(data, "provider.json"), "w") as f:
            json.dump({"provider": "chatgpt" if codex else "claude"}, f)

        log_path = os.path.join(home, "app.log")
        with open(log_path, "wb") as log:
            proc = subprocess.Popen([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                    env=env, cwd=home, start_new_session=True)

        def log_text():
            with open(log_path, "rb") as f:
                return f.read().decode(errors="replace")

        def shot(name):
            subprocess.run(["import", "-window", "root", "-crop", "1000x420+460+0", os.path.join(out, name)],
                           env=env, check=True)

        def wait_log(text, timeout=60.0):
            deadline = time.monotonic() + timeout
            while text not in log_text():
                if proc.poll() is not None or time.monotonic() > deadline:
                    shot(f"{prefix}-failed.png")   # what the screen showed instead
                    sys.exit(f"e2e-chat: no '{text}' in the app's log:\n{log_text()}")
                time.sleep(0.1)

        def point(*args):
            subprocess.run([xpoint, *map(str, args)], env=env, check=True)

        wait_log("Codex 상태: plan" if codex else "Claude Code 상태: plan")
        wait_log("페이지 시작")
        # A saved provider starts folded; a second launch toggles the running island open.
        subprocess.run([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=env, cwd=home, timeout=30)
        wait_log("→ home")   # from hidden, or from the capsule when the pointer rests in the top strip
        time.sleep(2.5)      # the island's unfolding
        point(*ASK, "click")
        time.sleep(0.3)
        point(*ASK, "type", QUESTION)
        point(*ASK, "enter")
        wait_log(f"답 끝 ({len(answer)}자)", timeout=90.0)
        time.sleep(1.5)      # the typewriter finishes writing the answer out
        shot(f"{prefix}-answer.png")
        with open(scenario + ".log") as f:
            asked = [json.loads(line) for line in f if ('"prompt"' if codex else '"input"') in line]
        if QUESTION not in json.dumps(asked, ensure_ascii=False):
            sys.exit(f"e2e-chat: the fake was not asked '{QUESTION}': {asked}")
        for line in log_text().splitlines():
            if "ui: " in line:
                print("e2e-chat:", line, flush=True)
    finally:
        if proc:
            stop_tree(proc)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
