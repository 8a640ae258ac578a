"""The real app under Xvfb for the tests that drive it from outside. RealApp starts it in a
throw-away home of its own, builds the small X programs a test plays the user with, watches its
log and ends it. AgentApp adds a fake Claude Code (or a fake Codex) as its signed-in provider: the
fake as ~/.local/bin/claude (or codex) with its provider saved, and questions typed into the ask
box through XTest. Positions follow the island's fixed geometry on a 1920 px screen."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from json_log import json_lines  # noqa: E402
from proc_tree import process_tree, stop_tree, throwaway_env  # noqa: E402

ASK = (800, 58)      # the ask box of the unfolded island with an empty answer pane
SIGNED_IN = json.dumps({"loggedIn": True, "authMethod": "claude.ai"})


class RealApp:
    """One app in a home of its own; use it in a with block, so the app and the home go at the
    end whatever happens. tools names the X programs to build from C ({name: source}), each then
    at self.tools[name]; out_dir (None for none) takes the screenshots."""

    def __init__(self, app, out_dir, name, tools=None, crop="1000x420+460+0"):
        self.app, self.out_dir, self.name, self.crop = app, out_dir, name, crop
        self.sources = tools or {}
        self.proc = None

    def __enter__(self):
        if self.out_dir:
            os.makedirs(self.out_dir, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix=f"corvane-{self.name}-")
        self.env = throwaway_env(self.home)
        self.env["PATH"] = "/usr/bin:/bin"   # no agent or helper of the machine's own is found
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "kr.corvane.app")
        self.tools = {}
        for tool, source in self.sources.items():
            self.tools[tool] = os.path.join(self.home, tool)
            subprocess.run(["gcc", "-O2", "-o", self.tools[tool], source, "-lX11", "-lXtst"], check=True)
        return self

    def __exit__(self, *exc):
        if self.proc:
            stop_tree(self.proc)
        shutil.rmtree(self.home, ignore_errors=True)

    def save_data(self, name, value):
        """Writes one of the app's data files (provider.json, reminders.json, …) before it starts."""
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, name), "w") as f:
            json.dump(value, f)

    def launch(self):
        """Starts the app in its own session, its log going to app.log in the home."""
        self.log_path = os.path.join(self.home, "app.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([self.app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=log, env=self.env, cwd=self.home, start_new_session=True)

    def second_launch(self):
        """A second launch finds the running app, which toggles its island, and ends."""
        subprocess.run([self.app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=self.env, cwd=self.home, timeout=30)

    def unfold(self):
        """A saved provider starts folded; a second launch toggles the running island open."""
        seen = self.log_text().count("→ home")
        self.second_launch()
        self.wait_log("→ home", seen + 1)
        time.sleep(2.5)      # the island's unfolding

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def fail(self, why):
        kept = ""
        if self.out_dir:
            self.shot(f"{self.name}-failed.png")   # what the screen showed instead
            kept = self.keep_logs()
        sys.exit(f"{self.name}: {why}\n--- the app's log{kept} ---\n{self.log_text()[-6000:]}")

    def keep_logs(self):
        """Copies the whole of the app's log (and the fake's, where there is one) beside the
        screenshot, as the home goes with the test; returns where, to say so."""
        kept = []
        for source, suffix in ((getattr(self, "log_path", None), "app.log"), (self.extra_log(), "fake.log")):
            if source and os.path.exists(source):
                target = os.path.join(self.out_dir, f"{self.name}-failed-{suffix}")
                shutil.copyfile(source, target)
                kept.append(target)
        return f" (whole: {', '.join(kept)})" if kept else ""

    def extra_log(self):
        return None

    def wait_until(self, what, check, timeout=60.0):
        deadline = time.monotonic() + timeout
        while not check():
            if self.proc.poll() is not None:
                self.fail(f"the app ended (status {self.proc.returncode}) waiting for {what}")
            if time.monotonic() > deadline:
                self.fail(f"no {what} within {timeout:.0f} s")
            time.sleep(0.1)

    def wait_log(self, text, count=1, timeout=60.0):
        self.wait_until(f"'{text}' ×{count} in the app's log", lambda: self.log_text().count(text) >= count, timeout)

    def shot(self, name):
        subprocess.run(["import", "-window", "root", "-crop", self.crop, os.path.join(self.out_dir, name)],
                       env=self.env, check=False)

    def point(self, *args):
        subprocess.run([self.tools["xpoint"], *map(str, args)], env=self.env, check=True)

    def view(self):
        """What the page last said it shows: hidden, capsule, home, …"""
        shown = [line.rsplit("→ ", 1)[1].strip() for line in self.log_text().splitlines() if "ui: view " in line]
        return shown[-1] if shown else None

    def web_processes(self):
        """The pids of the app's WebKit web processes."""
        out = []
        for pid in process_tree(self.proc.pid):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip().startswith("WebKitWebProces"):
                        out.append(pid)
            except OSError:
                pass
        return out


class AgentApp(RealApp):
    """The app with a fake agent signed in with a plan and saved as the provider."""

    def __init__(self, app, fake_agent, xpoint_c, out_dir, name, agent="claude"):
        super().__init__(app, out_dir, name, {"xpoint": xpoint_c})
        self.fake_agent, self.agent = fake_agent, agent

    def __enter__(self):
        super().__enter__()
        self.scenario = os.path.join(self.home, "scenario.json")
        return self

    def start(self, replies):
        """Installs the fake with one list of steps per question (per run, for Codex), then starts
        the app."""
        codex = self.agent == "codex"
        with open(self.scenario, "w") as f:
            if codex:
                json.dump({"login": "Logged in using ChatGPT", "runs": replies}, f)
            else:
                json.dump({"auth": SIGNED_IN, "replies": replies}, f)
        bin_dir = os.path.join(self.home, ".local", "bin")
        os.makedirs(bin_dir)
        program = os.path.join(bin_dir, self.agent)
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\nexec '{self.fake_agent}' --scenario '{self.scenario}' \"$@\"\n")
        os.chmod(program, 0o755)
        self.save_data("provider.json", {"provider": "chatgpt" if codex else "claude"})
        self.launch()
        self.wait_log("Codex 상태: plan" if codex else "Claude Code 상태: plan")
        self.wait_log("페이지 시작")

    def ask(self, question):
        self.point(*ASK, "click")
        time.sleep(0.3)
        self.point(*ASK, "type", question)
        self.point(*ASK, "enter")

    def ask_until_read(self, question, tries=3):
        """Asks and waits for the fake to read the question. On a loaded machine the island may
        still be unfolding when the click comes, or fold again before it; the island is then
        unfolded and the question typed again."""
        before = len(self.questions_read())
        for _ in range(tries):
            if self.view() != "home":
                self.unfold()
            self.ask(question)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                if len(self.questions_read()) > before:
                    return
                if self.proc.poll() is not None:
                    self.fail(f"the app ended (status {self.proc.returncode}) waiting for the question")
                time.sleep(0.1)
        self.fail(f"the fake never read '{question}'")

    def extra_log(self):
        return self.scenario + ".log"

    def fake_log(self):
        """Every line the fake wrote: its starts (pid, args) and the messages it read."""
        return json_lines(self.scenario + ".log")

    def questions_read(self):
        return [e for e in self.fake_log() if ("prompt" if self.agent == "codex" else "input") in e]

    def questions_typed_after(self, asked, timeout=20):
        """The questions the fake read after the first `asked`, once one came or the time is up:
        each the last line of its message, after the app's own context lines."""
        deadline = time.monotonic() + timeout
        while len(self.questions_read()) == asked and time.monotonic() < deadline:
            time.sleep(0.1)
        return [block.get("text", "").rsplit("\n", 1)[-1] for entry in self.questions_read()[asked:]
                for block in entry["input"].get("message", {}).get("content", []) if isinstance(block, dict)]
