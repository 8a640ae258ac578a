"""command_exit.py APP FAKE_CLAUDE XPOINT_C OUT_DIR SIGNAL: a command running through run_command
when the real app (run it through tests/support/with-xvfb) is ended by SIGNAL (term or kill).

A question is asked of the fake Claude Code, which holds its turn open; a tool server (the app's
own executable started as the agent starts it) calls run_command with `sleep 300; echo after >
FILE`. Once the sleep runs, the app is ended: within five seconds nothing of the command's process
group is left (nor its watcher), and the rest of its line never runs, so FILE is never written."""

import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from agent_exit import cmdline, group_members, pgid_of  # noqa: E402
from pipe_load import held_turn  # noqa: E402
from proc_tree import process_tree  # noqa: E402
from real_app import AgentApp  # noqa: E402


def send(server, message):
    server.stdin.write((json.dumps(message) + "\n").encode())
    server.stdin.flush()


def described(pids):
    return "\n".join(f"{pid}: " + b" ".join(cmdline(pid)).decode(errors="replace") for pid in pids)


def main():
    app_path, fake_claude, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    which = sys.argv[5]
    with AgentApp(app_path, fake_claude, xpoint_c, out, f"command-exit-{which}") as app:
        command, _, _ = held_turn(app, 0)
        marker = os.path.join(app.home, "after")
        server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=app.env, cwd=app.home)
        try:
            send(server, {"jsonrpc": "2.0", "id": 1, "method": "initialize",
                          "params": {"protocolVersion": "2025-06-18"}})
            send(server, {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                          "params": {"name": "run_command",
                                     "arguments": {"command": f"sleep 300; echo after > {marker}"}}})

            def sleeping():
                return [pid for pid in process_tree(app.proc.pid) if cmdline(pid)[:2] == [b"sleep", b"300"]]

            app.wait_until("the command's sleep under the app", lambda: bool(sleeping()), timeout=60)
            sleeper = sleeping()[0]
            group = pgid_of(sleeper)
            watchers = [pid for pid in process_tree(app.proc.pid) if b"corvane-group-watch" in cmdline(pid)]
            watched = set(group_members(group)) | {sleeper} | set(watchers)
            print(f"{app.name}: group {group}, watched {sorted(watched)}", flush=True)

            os.kill(app.proc.pid, {"term": signal.SIGTERM, "kill": signal.SIGKILL}[which])
            deadline = time.monotonic() + 5
            left = watched
            while time.monotonic() < deadline:
                left = set(group_members(group)) | {pid for pid in watched if cmdline(pid) and
                                                    os.path.exists(f"/proc/{pid}")}
                if not left:
                    break
                time.sleep(0.05)
            app.proc.wait(timeout=30)
            if left:
                text = described(left)
                for pid in left:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                sys.exit(f"{app.name}: {sorted(left)} still running 5 s after SIG{which.upper()}:\n{text}"
                         f"\n--- the app's log ---\n{app.log_text()[-4000:]}")
            # Had the shell outlived its sleep, the rest of the line would have run at once.
            time.sleep(1.0)
            if os.path.exists(marker):
                sys.exit(f"{app.name}: the rest of the command's line ran after the app ended")
            print(f"{app.name}: nothing of the command left after SIG{which.upper()}, and its line "
                  "stopped where it was", flush=True)
        finally:
            server.kill()
            server.wait()


if __name__ == "__main__":
    main()
