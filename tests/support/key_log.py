"""What a window of the user's logged (tests/shell/wayland/target_window.py writes one line per
event: "focus in", "key a"…), and a wait on the real app that stops early if the app ends."""

import time


def lines(path):
    try:
        with open(path) as f:
            return [line.strip() for line in f]
    except OSError:
        return []


def keys(path):
    return [line.split()[1] for line in lines(path) if line.startswith("key ")]


def wait_for(app, what, check, timeout):
    """Waits for check(); False once the time is up (the caller says what it saw instead)."""
    deadline = time.monotonic() + timeout
    while not check():
        if app.proc.poll() is not None:
            app.fail(f"the app ended (status {app.proc.returncode}) waiting for {what}")
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True
