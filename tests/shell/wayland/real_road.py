"""The real road for the compositor tests: the real app asked through the real Claude Code CLI,
which a scripted model on the loopback messages API (tests/support/fake_messages_api.py) answers
by calling the app's paste tool, then with a word of text. The app runs as the compositor's uid
on a D-Bus session of its own beside a fake RemoteDesktop portal (fake_portal.py), as
checks.start_paste_harness runs the harness. The user types the question with the test's
keyboard helper."""

import json
import os
import subprocess
import sys
import time

from checks import UID, eventually, log_text, shared_copy, start_logged

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "..", "support")
sys.path.insert(0, SUPPORT)
from json_log import json_lines  # noqa: E402
CLAUDE_CLI = os.path.join(HERE, "..", "..", "agent", "claude_cli", "node_modules", "@anthropic-ai", "claude-code",
                          "bin", "claude.exe")
PASTE_TOOL = "mcp__corvane__paste_text"
PASTED_TEXT = "붙일 글 한글"
# What every question the user types starts with; the model pastes when it reads one.
QUESTION = "paste it"
CREDENTIALS = {"claudeAiOauth": {"accessToken": "throwaway-access", "refreshToken": "throwaway-refresh",
                                 "expiresAt": 4102444800000, "scopes": ["user:inference", "user:profile"],
                                 "subscriptionType": "pro"}}
# evdev codes of what the user types.
KEYS = {**{c: code for c, code in zip("qwertyuiop", range(16, 26))},
        **{c: code for c, code in zip("asdfghjkl", range(30, 39))},
        **{c: code for c, code in zip("zxcvbnm", range(44, 51))},
        **{c: code for c, code in zip("1234567890", range(2, 12))}, " ": 57, "\n": 28}


def claude_cli_or_skip():
    """The CLI scripts/install put in place; without it the test is skipped (77)."""
    if not os.path.exists(CLAUDE_CLI):
        print(f"no Claude Code CLI at {CLAUDE_CLI}: run scripts/install", flush=True)
        sys.exit(77)
    return os.path.realpath(CLAUDE_CLI)


class ScriptedModel:
    """The loopback messages API: each question (the question's word, QUESTION unless named, and
    a number) is answered once by a call to the tool (the paste tool unless named), anything else
    (the tool's result) by a word of text."""

    def __init__(self, folder, tool=PASTE_TOOL, tool_input=None, question=QUESTION):
        self.scenario = os.path.join(folder, "model.json")
        with open(self.scenario, "w") as f:
            json.dump({"replies": [
                {"when": {"once_per": question + r" \d+", "has_tool": tool},
                 "tool_use": {"name": tool, "input": {"text": PASTED_TEXT} if tool_input is None else tool_input}}],
                "default": {"text": "끝났어요"}}, f)
        port_file = os.path.join(folder, "model.port")
        self.proc = subprocess.Popen([sys.executable, os.path.join(SUPPORT, "fake_messages_api.py"), self.scenario,
                                      port_file], stdin=subprocess.DEVNULL, start_new_session=True)
        if not eventually(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 30):
            raise RuntimeError("the loopback messages API did not start")
        with open(port_file) as f:
            self.url = f"http://127.0.0.1:{f.read().strip()}"

    def requests(self):
        return json_lines(self.scenario + ".log")

    def asked(self, text):
        """Whether a question holding text has reached the model."""
        return any(text in json.dumps(r.get("body", {}).get("messages", []), ensure_ascii=False) for r in self.requests())

    def tool_answers(self):
        """What the paste tool answered, call by call, as the model was told: each tool result once,
        however often the history holding it was sent again."""
        said = {}
        for r in self.requests():
            messages = r.get("body", {}).get("messages") or []
            for i, message in enumerate(messages):
                if not isinstance(message.get("content"), list):
                    continue
                for block in message["content"]:
                    if isinstance(block, dict) and block.get("type") == "tool_result":
                        content = block.get("content")
                        if isinstance(content, list):
                            content = "".join(c.get("text", "") for c in content if isinstance(c, dict))
                        key = json.dumps([messages[:i], block.get("tool_use_id")], sort_keys=True)
                        said.setdefault(key, str(content))
        return list(said.values())

    def summary(self, path):
        """Writes one line per request the model got (its messages, the kinds of the last one's
        blocks, whether the paste tool was offered) to path, for a failed test to show."""
        with open(path, "w") as f:
            for i, r in enumerate(self.requests()):
                body = r.get("body", {})
                messages = body.get("messages") or []
                last = messages[-1].get("content") if messages else None
                kinds = [b.get("type") for b in last if isinstance(b, dict)] if isinstance(last, list) else ["text"]
                offered = PASTE_TOOL in [t.get("name") for t in body.get("tools") or [] if isinstance(t, dict)]
                text = json.dumps(last, ensure_ascii=False)[:160] if last is not None else ""
                f.write(f"#{i} {r.get('path')} {body.get('model')} messages={len(messages)} last={kinds} "
                        f"paste offered={offered} {text}\n")
        return path

    def close(self):
        os.killpg(self.proc.pid, 9)
        self.proc.wait()


def app_home_with_claude(env, model):
    """Signs the real CLI in (a throwaway plan) in the app's home and saves it as the provider, so
    the app starts folded with Claude Code ready; env is the app's (checks.own_home)."""
    home = env["HOME"]
    cli = claude_cli_or_skip()
    bin_dir = os.path.join(home, ".local", "bin")
    os.makedirs(bin_dir)
    runnable = subprocess.run(["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", "test", "-x", cli]).returncode == 0
    os.symlink(cli if runnable else shared_copy(cli, "claude"), os.path.join(bin_dir, "claude"))
    os.makedirs(os.path.join(home, ".claude"))
    with open(os.path.join(home, ".claude", ".credentials.json"), "w") as f:
        json.dump(CREDENTIALS, f)
    data = os.path.join(env["XDG_DATA_HOME"], "kr.corvane.app")
    os.makedirs(data)
    with open(os.path.join(data, "provider.json"), "w") as f:
        json.dump({"provider": "claude"}, f)
    for folder, dirs, files in os.walk(home):
        for name in [folder, *(os.path.join(folder, n) for n in dirs + files)]:
            os.lchown(name, int(UID), int(UID))
    return {**env, "ANTHROPIC_BASE_URL": model.url, "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1"}


def start_app_with_portal(exe, env, log_path, portal_mode="accept"):
    """The app as the uid on a session bus of its own with the fake RemoteDesktop portal, which
    types through env's FAKE_PORTAL_TYPIST. Returns the process."""
    portal_log = os.path.join(env["HOME"], "portal.log")
    portal = shared_copy(os.path.join(HERE, "fake_portal.py"), mode=0o644)
    script = (f"(sleep 100000 | /usr/bin/python3 {portal} {portal_mode} 1 {portal_log} > {portal_log}.ready) & "
              f"while ! grep -q ready {portal_log}.ready 2>/dev/null; do sleep 0.1; done; exec {exe}")
    return start_logged(["dbus-run-session", "--", "sh", "-c", script], env, log_path)


def type_text(keyboard, text):
    """Types text (lower-case letters, digits, spaces, a newline for Enter) with the helper's keys
    (each helper takes "keydown CODE" and "keyup CODE", evdev codes)."""
    for c in text:
        keyboard.send(f"keydown {KEYS[c]}")
        keyboard.send(f"keyup {KEYS[c]}")
        time.sleep(0.02)


def app_ready(app_log):
    return "Claude Code 상태: plan" in log_text(app_log) and "ui: 페이지 시작" in log_text(app_log)
