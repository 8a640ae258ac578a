"""What the compositor tests share: checks that are printed and gathered, a poll, and the
pointer helpers' line protocol."""

import subprocess
import time

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def eventually(fn, timeout=30.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = fn()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class Pointer:
    """A pointer helper process: takes "move X Y", "click", "press" and "release" on stdin and
    answers "ok" to each (anything else, or nothing, is its failure)."""

    def __init__(self, argv, env):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"the pointer helper failed: {answer or 'it ended'}")

    def move(self, x, y):
        self.send(f"move {x} {y}")

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.1)
        self.send("click")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
