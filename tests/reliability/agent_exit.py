"""agent_exit.py APP FAKE_CLAUDE XPOINT_C OUT_DIR SIGNAL claude CLAUDE_CLI
   agent_exit.py APP FAKE_CLAUDE XPOINT_C OUT_DIR SIGNAL codex FAKE_CODEX
The real app under Xvfb (run it through tests/support/with-xvfb) ended by SIGNAL (term or kill)
while an agent answers: the real Claude Code CLI streaming an answer from the loopback messages
API that would go on for two minutes, or a Codex run (the fake) that never ends by itself.
Within five seconds no process of the agent's group is left, the tool server included: the agent
never keeps using the user's plan for an app that is gone. Exits 77 (skipped) without the CLI."""

import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import process_tree  # noqa: E402
from real_app import AgentApp  # noqa: E402

CREDENTIALS = {"claudeAiOauth": {"accessToken": "throwaway-access", "refreshToken": "throwaway-refresh",
                                 "expiresAt": 4102444800000, "scopes": ["user:inference", "user:profile"],
                                 "subscriptionType": "pro"}}


def pgid_of(pid):
    try:
        return os.getpgid(pid)
    except ProcessLookupError:
        return None


def group_members(pgid):
    """Every live process of the group, zombies aside."""
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(b")") + 2:].split()
        if fields[0] != b"Z" and int(fields[2]) == pgid:
            out.append(int(name))
    return out


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


class RealClaudeApp(AgentApp):
    """The app with the real Claude Code CLI signed in with a throwaway plan, pointed at the
    loopback messages API."""

    def start_real(self, cli):
        bin_dir = os.path.join(self.home, ".local", "bin")
        os.makedirs(bin_dir)
        os.symlink(cli, os.path.join(bin_dir, "claude"))
        os.makedirs(os.path.join(self.home, ".claude"))
        with open(os.path.join(self.home, ".claude", ".credentials.json"), "w") as f:
            json.dump(CREDENTIALS, f)
        api_scenario = os.path.join(self.home, "api.json")
        with open(api_scenario, "w") as f:
            json.dump({"default": {"text": "길게 이어지는 답", "hold_file": os.path.join(self.home, "never")}}, f)
        port_file = os.path.join(self.home, "port")
        here = os.path.dirname(os.path.abspath(__file__))
        self.api = subprocess.Popen([sys.executable, os.path.join(here, "..", "support", "fake_messages_api.py"),
                                     api_scenario, port_file], stdin=subprocess.DEVNULL, start_new_session=True)
        self.api_log = api_scenario + ".log"
        for _ in range(400):
            if os.path.exists(port_file):
                break
            time.sleep(0.025)
        with open(port_file) as f:
            port = f.read().strip()
        self.env.update(ANTHROPIC_BASE_URL=f"http://127.0.0.1:{port}", CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC="1")
        self.env.pop("ANTHROPIC_API_KEY", None)
        self.save_data("provider.json", {"provider": "claude"})
        self.launch()
        # The probe asks the real CLI, which may start slowly on a loaded machine.
        self.wait_log("Claude Code 상태: plan", timeout=90)
        self.wait_log("페이지 시작")

    def requests(self):
        try:
            with open(self.api_log) as f:
                return [line for line in f if line.strip()]
        except OSError:
            return []

    def __exit__(self, *exc):
        if getattr(self, "api", None):
            os.killpg(self.api.pid, signal.SIGKILL)
            self.api.wait()
        return super().__exit__(*exc)


def ask_until(app, question, started):
    """Asks until the agent has started on the question. On a loaded machine the island may still
    be unfolding when the click comes, or fold again before it: then it is unfolded and the
    question typed again."""
    app.unfold()
    for _ in range(3):
        if app.view() != "home":
            app.unfold()
        app.ask(question)
        deadline = time.monotonic() + 45
        while not started() and time.monotonic() < deadline and app.proc.poll() is None:
            time.sleep(0.1)
        if started():
            return
    tree = [b" ".join(cmdline(pid)).decode(errors="replace") for pid in process_tree(app.proc.pid)]
    app.fail("the agent never started on the question; the app's processes:\n" + "\n".join(tree))


def end_app_and_watch(app, which, marker):
    """Ends the app with the signal and checks that the agent's group is gone within 5 s."""
    agents = [pid for pid in process_tree(app.proc.pid) if marker in cmdline(pid)]
    if not agents:
        app.fail("no agent process under the app")
    groups = {pgid_of(pid) for pid in agents} - {None}
    watched = set()
    for pgid in groups:
        watched.update(group_members(pgid))
    for pid in agents:
        watched.update(process_tree(pid))
    print(f"agent-exit: agent {agents}, watched {sorted(watched)}", flush=True)

    os.kill(app.proc.pid, {"term": signal.SIGTERM, "kill": signal.SIGKILL}[which])
    deadline = time.monotonic() + 5
    left = watched
    while time.monotonic() < deadline:
        left = {pid for pgid in groups for pid in group_members(pgid)} | \
               {pid for pid in watched if os.path.exists(f"/proc/{pid}") and cmdline(pid)}
        if not left:
            break
        time.sleep(0.05)
    try:
        status = app.proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        status = None
    described = "\n".join(b" ".join(cmdline(pid)).decode(errors="replace") for pid in left)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if left:
        sys.exit(f"agent-exit: {sorted(left)} still running 5 s after SIG{which.upper()}:\n{described}"
                 f"\n--- the app's log ---\n{app.log_text()[-4000:]}")
    if which == "term" and status != 0:
        sys.exit(f"agent-exit: the app ended with status {status} on SIGTERM\n{app.log_text()[-4000:]}")
    print(f"agent-exit: nothing of the agent left after SIG{which.upper()}; the app's status {status}", flush=True)


def main():
    app_path, fake_claude, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    which, agent, program = sys.argv[5], sys.argv[6], os.path.abspath(sys.argv[7])
    if agent == "claude":
        if not os.path.exists(program):
            print(f"agent-exit: no Claude Code CLI at {program}: run scripts/install", flush=True)
            sys.exit(77)
        with RealClaudeApp(app_path, fake_claude, xpoint_c, out, f"agent-exit-{which}") as app:
            app.start_real(program)
            ask_until(app, "stream a long answer", app.requests)
            time.sleep(1.0)   # the answer's first piece is streaming
            end_app_and_watch(app, which, b"--input-format")
    else:
        with AgentApp(app_path, program, xpoint_c, out, f"agent-exit-codex-{which}", "codex") as app:
            app.start([[{"thread": "0199a213-81c0-7800-8aa1-bbab2a035a53"}, {"message": "half an answer"},
                        {"hang": True}]])
            ask_until(app, "stream a long answer", lambda: len(app.questions_read()) > 0)
            time.sleep(1.0)   # the message is out, the run goes on
            end_app_and_watch(app, which, b"--json")


if __name__ == "__main__":
    main()
