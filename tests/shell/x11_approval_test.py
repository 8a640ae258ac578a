"""x11_approval_test.py APP XPOINT_C TARGET_WINDOW_PY: a confirmation waiting while the island is
folded, on X11 (plain Xvfb through tests/support/with-xvfb, or mutter in X11 mode through
tests/support/with-x11-mutter). The real Claude Code CLI, answered by a scripted model on the
loopback messages API, runs `rm -f ~/keep.txt` through the app's command tool, which asks the user.
The user, with a window of theirs that logs every key, folds the island with Alt+Space:

- the folded island shows that a confirmation waits (not the writing pill);
- a letter typed meanwhile reaches the user's window: the folded island swallows nothing;
- Escape, folded, answers the confirmation no: the model is told so, the file stays;
- once answered, Escape goes to the user's window again;
- a second question's confirmation, folded, is answered no by Escape again: the key is caught
  once more.

Skipped (77) without the Claude Code CLI that scripts/install puts in place."""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from json_log import json_lines  # noqa: E402
from key_log import keys, lines  # noqa: E402
from real_app import RealApp  # noqa: E402

CLAUDE_CLI = os.path.join(HERE, "..", "agent", "claude_cli", "node_modules", "@anthropic-ai", "claude-code", "bin",
                          "claude.exe")
COMMAND_TOOL = "mcp__corvane__run_command"
QUESTION = "tidy"
CREDENTIALS = {"claudeAiOauth": {"accessToken": "throwaway-access", "refreshToken": "throwaway-refresh",
                                 "expiresAt": 4102444800000, "scopes": ["user:inference", "user:profile"],
                                 "subscriptionType": "pro"}}
REFUSED = "사용자가 거절했거나 답이 없어서 하지 않았어요."
ASKING = "섬 표시: asking"
# Beside the island, over the user's window: maximised by a window manager, at the screen's corner
# in its own size without one.
KEYS_AT = (100, 120)




class Model:
    """Each question asks for the command once; the tool's answer gets a word of text."""

    def __init__(self, folder):
        self.scenario = os.path.join(folder, "model.json")
        with open(self.scenario, "w") as f:
            json.dump({"replies": [{"when": {"once_per": QUESTION + r" \d+", "has_tool": COMMAND_TOOL},
                                    "tool_use": {"name": COMMAND_TOOL, "input": {"command": "rm -f ~/keep.txt"}}}],
                       "default": {"text": "끝났어요"}}, f)
        port_file = os.path.join(folder, "model.port")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "..", "support", "fake_messages_api.py"),
                                      self.scenario, port_file], stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 30
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.monotonic() > deadline:
                raise RuntimeError("the loopback messages API did not start")
            time.sleep(0.1)
        with open(port_file) as f:
            self.url = f"http://127.0.0.1:{f.read().strip()}"

    def tool_answers(self):
        """What the command tool answered, call by call, however often a history held it."""
        said = {}
        for r in json_lines(self.scenario + ".log"):
            for m in r.get("body", {}).get("messages") or []:
                for b in m.get("content") if isinstance(m.get("content"), list) else []:
                    if isinstance(b, dict) and b.get("type") == "tool_result":
                        said.setdefault(b.get("tool_use_id"), json.dumps(b.get("content"), ensure_ascii=False))
        return list(said.values())

    def close(self):
        os.killpg(self.proc.pid, 9)
        self.proc.wait()


def main():
    app_path, xpoint_c, target_py = map(os.path.abspath, sys.argv[1:4])
    if not os.path.exists(CLAUDE_CLI):
        print(f"no Claude Code CLI at {CLAUDE_CLI}: run scripts/install", flush=True)
        sys.exit(77)
    with RealApp(app_path, None, "x11-approval", {"xpoint": xpoint_c}) as app:
        model = Model(app.home)
        user = None
        try:
            bin_dir = os.path.join(app.home, ".local", "bin")
            os.makedirs(bin_dir)
            os.symlink(os.path.realpath(CLAUDE_CLI), os.path.join(bin_dir, "claude"))
            os.makedirs(os.path.join(app.home, ".claude"))
            with open(os.path.join(app.home, ".claude", ".credentials.json"), "w") as f:
                json.dump(CREDENTIALS, f)
            keep = os.path.join(app.home, "keep.txt")
            with open(keep, "w") as f:
                f.write("keep me\n")
            app.save_data("provider.json", {"provider": "claude"})
            app.env.update(ANTHROPIC_BASE_URL=model.url, CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC="1")

            user_log = os.path.join(app.home, "user-window.log")
            user = subprocess.Popen(["/usr/bin/python3", target_py, "user-window", "#3366cc", user_log],
                                    env={**app.env, "GDK_BACKEND": "x11", "TARGET_MAXIMIZED": "1"},
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 30
            while "ready" not in lines(user_log):
                if time.monotonic() > deadline:
                    sys.exit(f"x11-approval: the user's window did not come up: {lines(user_log)}")
                time.sleep(0.1)
            app.point(*KEYS_AT, "click")
            app.launch()
            app.wait_log("Claude Code 상태: plan")
            app.wait_log("열기 단축키: Alt + Space")

            for n in (1, 2):
                question = f"{QUESTION} {10 + n}"
                asking = app.log_text().count(ASKING)
                app.wait_until("the island folded", lambda: app.view() == "hidden")
                opened = app.log_text().count("→ home")
                app.point(*KEYS_AT, "alt-space")
                app.wait_log("→ home", opened + 1)
                app.wait_log("섬이 키보드를 받았어요", n)
                app.point(*KEYS_AT, "type", question + "\n")
                # The confirmation comes while the island is open; the user folds it at once.
                app.wait_log("ui: 확인 기다림", n, timeout=90.0)
                folded = app.log_text().count("→ hidden")
                app.point(*KEYS_AT, "alt-space")
                app.wait_log("→ hidden", folded + 1)
                app.wait_log(ASKING, asking + 1)
                app.wait_log("접힌 섬: 기다리는 확인이 있어 Esc를 잡음", n)
                if "섬 표시: working" in app.log_text().split("→ hidden")[-1]:
                    app.fail("the folded island showed the writing pill while a confirmation waited")

                # A letter typed now goes to the user's window, not into the folded island.
                before = keys(user_log)
                app.point(*KEYS_AT, "type", "q")
                app.wait_until("the letter in the user's window", lambda: keys(user_log)[len(before):] == ["q"], 15)

                answers = len(model.tool_answers())
                app.point(*KEYS_AT, "escape")
                app.wait_until("the model told of the refusal", lambda: len(model.tool_answers()) > answers, 60)
                told = model.tool_answers()[-1]
                if REFUSED not in told:
                    app.fail(f"after Escape the model was told {told}, expected the refusal '{REFUSED}'")
                if "Escape" in keys(user_log)[len(before):]:
                    app.fail("the Escape that answered the confirmation also reached the user's window")
                if not os.path.exists(keep):
                    app.fail("the file the refused command would remove is gone")
                app.wait_log("접힌 섬: Esc 놓음", n)
                app.wait_log("답 끝", n, timeout=60.0)

                # Answered, Escape belongs to the user's window again.
                before = keys(user_log)
                app.point(*KEYS_AT, "escape")
                app.wait_until("Escape in the user's window", lambda: keys(user_log)[len(before):] == ["Escape"], 15)
            print("x11-approval: a confirmation waiting folded showed, let keys through, and Escape refused it twice",
                  flush=True)
        finally:
            if user:
                user.kill()
                user.wait()
            model.close()


if __name__ == "__main__":
    main()
