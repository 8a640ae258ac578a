"""The real app under Xvfb with a fake Claude Code (or a fake Codex) as its signed-in provider, for
the tests that drive it from outside: a throw-away home with the fake as ~/.local/bin/claude (or
codex) and its provider saved, the app started in it, its log watched, and questions typed into the ask box
through XTest. Positions follow the island's fixed geometry on a 1920 px screen."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from proc_tree import process_tree, stop_tree, throwaway_env  # noqa: E402

ASK = (800, 58)      # the ask box of the unfolded island with an empty answer pane
SIGNED_IN = json.dumps({"loggedIn": True, "authMethod": "claude.ai"})


class RealApp:
    """One app in a home of its own; use it in a with block, so the app and the home go at the
    end whatever happens."""

    def __init__(self, app, fake_agent, xpoint_c, out_dir, name, agent="claude"):
        self.app, self.fake_agent, self.xpoint_c = app, fake_agent, xpoint_c
        self.out_dir, self.name, self.agent = out_dir, name, agent
        self.proc = None

    def __enter__(self):
        os.makedirs(self.out_dir, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix=f"corvane-{self.name}-")
        self.env = throwaway_env(self.home)
        self.env["PATH"] = "/usr/bin:/bin"   # only the fake in ~/.local/bin is a claude to find
        self.xpoint = os.path.join(self.home, "xpoint")
        subprocess.run(["gcc", "-O2", "-o", self.xpoint, self.xpoint_c, "-lX11", "-lXtst"], check=True)
        self.scenario = os.path.join(self.home, "scenario.json")
        return self

    def __exit__(self, *exc):
        if self.proc:
            stop_tree(self.proc)
        shutil.rmtree(self.home, ignore_errors=True)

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
        data = os.path.join(self.env["XDG_DATA_HOME"], "kr.corvane.app")
        os.makedirs(data)
        with open(os.path.join(data, "provider.json"), "w") as f:
            json.dump({"provider": "chatgpt" if codex else "claude"}, f)
        self.log_path = os.path.join(self.home, "app.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([self.app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=log, env=self.env, cwd=self.home, start_new_session=True)
        self.wait_log("Codex 상태: plan" if codex else "Claude Code 상태: plan")
        self.wait_log("페이지 시작")

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def fail(self, why):
        self.shot(f"{self.name}-failed.png")   # what the screen showed instead
        sys.exit(f"{self.name}: {why}\n--- the app's log ---\n{self.log_text()[-6000:]}")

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
        subprocess.run(["import", "-window", "root", "-crop", "1000x420+460+0", os.path.join(self.out_dir, name)],
                       env=self.env, check=False)

    def point(self, *args):
        subprocess.run([self.xpoint, *map(str, args)], env=self.env, check=True)

    def unfold(self):
        """A saved provider starts folded; a second launch toggles the running island open."""
        seen = self.log_text().count("→ home")
        subprocess.run([self.app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=self.env, cwd=self.home, timeout=30)
        self.wait_log("→ home", seen + 1)
        time.sleep(2.5)      # the island's unfolding

    def view(self):
        """What the page last said it shows: hidden, capsule, home, …"""
        shown = [line.rsplit("→ ", 1)[1].strip() for line in self.log_text().splitlines() if "ui: view " in line]
        return shown[-1] if shown else None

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

    def fake_log(self):
        """Every line the fake wrote: its starts (pid, args) and the messages it read."""
        try:
            with open(self.scenario + ".log") as f:
                return [json.loads(line) for line in f if line.strip()]
        except OSError:
            return []

    def questions_read(self):
        return [e for e in self.fake_log() if ("prompt" if self.agent == "codex" else "input") in e]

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
