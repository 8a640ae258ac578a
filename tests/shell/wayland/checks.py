"""What the compositor tests share: checks that are printed and gathered, and a poll."""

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
