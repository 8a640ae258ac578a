"""The island on a headless sway (GTK's Wayland backend, a layer surface) beside the same build
on Xvfb, in one run: time from starting the executable to the page's first log line, then the
CPU time the whole process tree uses in 10 s and its summed PSS once the island has been folded
(a fresh profile opens it; a second launch folds it) and has settled.

Both sides start the same way: as the unprivileged uid that sway needs, in a fresh home, in a
D-Bus session of their own, taking turns run by run. Prints every run, the medians and the
sway/Xvfb ratios.

Run under tests/support/with-sway:
  tests/support/with-sway python3 bench/startup/session_bench.py --app build/release/corvane [--runs N]
(bench/startup/session_bench.sh does so for the release build.)
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/support"))
from proc_tree import cpu_between, stop_tree, tree_cpu, tree_memory_kib  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from goal import Goals  # noqa: E402

MARKER = b"[corvane] ui: "
FOLDED = "→ hidden".encode()   # in the page's view log
OPENED = "view hidden → home".encode()
SETTLE_S, CPU_WINDOW_S = 10.0, 10.0
# The Wayland path costs about what the X11 path does: each figure's goal as the sway/Xvfb ratio
# (measured 1.07, 0.84 and 1.02 on a shared machine).
GOALS = (("first_line_ms", "ms", "the first page line", 1.15),
         ("idle_cpu_ms", "ms CPU / 10 s", "folded idle CPU", 1.10),
         ("pss_mib", "MiB", "memory of the whole tree (PSS)", 1.05))
UID = os.environ["SWAY_TEST_UID"]


def as_user(argv):
    return ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", *argv]


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    return proc, f":{display}"


def side_env(kind, home, run_dir, x_display):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_DATA_HOME": f"{home}/.local/share",
           "XDG_CONFIG_HOME": f"{home}/.config", "XDG_CACHE_HOME": f"{home}/.cache", "XDG_RUNTIME_DIR": run_dir,
           "NO_AT_BRIDGE": "1"}
    if kind == "sway":
        env.update(WAYLAND_DISPLAY=os.environ["WAYLAND_DISPLAY"], DISPLAY=os.environ["DISPLAY"])
    else:
        env.update(DISPLAY=x_display)
    return env


class Log:
    def __init__(self, stream):
        self.data = b""
        self.first = threading.Event()
        self.lock = threading.Lock()
        threading.Thread(target=self._drain, args=(stream,), daemon=True).start()

    def _drain(self, stream):
        for line in iter(stream.readline, b""):
            with self.lock:
                self.data += line
            if line.startswith(MARKER):
                self.first.set()

    def count(self, text):
        with self.lock:
            return self.data.count(text)


def wait_for(log, text, timeout, failure):
    end = time.monotonic() + timeout
    while log.count(text) == 0:
        if time.monotonic() > end:
            raise RuntimeError(failure)
        time.sleep(0.1)


def one_run(kind, app, root, x_display, timeout):
    home = tempfile.mkdtemp(prefix=f"{kind}-", dir=root)
    run_dir = os.path.join(home, "run") if kind == "xvfb" else os.environ["XDG_RUNTIME_DIR"]
    os.makedirs(run_dir, exist_ok=True)
    os.chmod(run_dir, 0o700)
    subprocess.run(["chown", "-R", f"{UID}:{UID}", home], check=True)
    env = side_env(kind, home, run_dir, x_display)
    start = time.monotonic()
    proc = subprocess.Popen(as_user(["dbus-run-session", "--", app]), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env, start_new_session=True)
    log = Log(proc.stderr)
    try:
        if not log.first.wait(timeout):
            raise RuntimeError(f"{kind}: no page line within {timeout} s")
        first_line_ms = (time.monotonic() - start) * 1000
        # The fresh profile's island opens on its welcome panel; the second launch folds it.
        wait_for(log, OPENED, timeout, f"{kind}: the island did not open")
        subprocess.run(as_user([app]), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        wait_for(log, FOLDED, timeout, f"{kind}: the second launch did not fold the island")
        time.sleep(SETTLE_S)
        before = tree_cpu(proc.pid)
        time.sleep(CPU_WINDOW_S)
        cpu_ms = cpu_between(before, tree_cpu(proc.pid)) * 1000
        pss, _, processes = tree_memory_kib(proc.pid)
        return {"first_line_ms": first_line_ms, "idle_cpu_ms": cpu_ms, "pss_mib": pss / 1024, "processes": processes}
    finally:
        stop_tree(proc)
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    app = os.path.abspath(args.app)
    root = tempfile.mkdtemp(prefix="corvane-session-bench-")
    os.chmod(root, 0o755)
    xvfb, x_display = start_xvfb()
    results = {"sway": [], "xvfb": []}
    try:
        for i in range(args.runs):
            # Each round starts with the other side, so neither always follows the other's end.
            for kind in ("sway", "xvfb") if i % 2 == 0 else ("xvfb", "sway"):
                r = one_run(kind, app, root, x_display, args.timeout)
                results[kind].append(r)
                print(f"run {i + 1} {kind:5}: first page line {r['first_line_ms']:7.0f} ms, folded idle CPU "
                      f"{r['idle_cpu_ms']:6.0f} ms / {CPU_WINDOW_S:.0f} s, PSS {r['pss_mib']:6.1f} MiB "
                      f"({r['processes']} processes)", flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)
    print("medians:")
    goals = Goals()
    for key, unit, aim, most in GOALS:
        sway = statistics.median(r[key] for r in results["sway"])
        xvfb = statistics.median(r[key] for r in results["xvfb"])
        print(f"  {key:14} sway {sway:8.1f}  Xvfb {xvfb:8.1f} {unit:14} sway/Xvfb "
              f"{f'{sway / xvfb:.2f}' if xvfb else 'n/a'}")
        if xvfb:
            goals.check(f"{aim} on sway at most {most:.2f}x on Xvfb (medians)", f"{sway / xvfb:.2f}x", sway / xvfb <= most)
        else:
            goals.not_measured(f"{aim} on sway at most {most:.2f}x on Xvfb", "nothing measured on Xvfb")
    sys.exit(goals.exit_status())


main()
