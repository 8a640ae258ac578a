"""Start-up benchmark driver: time to the page's first log line, and idle memory.

Starts the app several times, each with a throw-away HOME, and for each run measures
  - the time from starting the executable to the first standard-error line that begins with
    the page's log prefix (the page sends one as soon as it has loaded), and
  - once the app has sat idle for a while after that, the memory of the whole process tree
    (the app and every descendant, WebKit's web and network processes included): the sum of
    the proportional set sizes from /proc/PID/smaps_rollup, so pages shared between the
    processes count once, plus the plain sum of resident sizes for comparison.
Prints every run and the medians. Needs a display: startup_bench.sh runs it under Xvfb.

Usage: python3 startup_bench.py --app PATH [--runs N] [--idle S] [--timeout S] [--json FILE]
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MARKER = b"[corvane] ui: "


def children_map():
    """ppid -> [pid] for every process we can see."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: fields resume after the last ")".
        fields = stat[stat.rfind(b")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(name))
    return children


def process_tree(root):
    children = children_map()
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def memory_kib(pid):
    """(pss, rss) in KiB of one process, or None once it has gone."""
    pss = rss = None
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Rss:"):
                    rss = int(line.split()[1])
    except OSError:
        pass
    if rss is None:  # no smaps_rollup (old kernel): resident size alone
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss = int(line.split()[1])
        except OSError:
            return None
    if rss is None:
        return None
    return (pss if pss is not None else rss, rss)


def throwaway_env(home):
    env = dict(os.environ)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime)
    return env


class StderrWatch:
    """Drains the child's standard error (so it never blocks on a full pipe) and notes when
    the marker line arrives."""

    def __init__(self, stream):
        self.seen = threading.Event()
        self.seen_at = None
        self.tail = []
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in iter(stream.readline, b""):
            if not self.seen.is_set() and line.startswith(MARKER):
                self.seen_at = time.perf_counter()
                self.seen.set()
            self.tail = (self.tail + [line.decode("utf-8", "replace").rstrip("\n")])[-20:]

    def join(self, timeout):
        self._thread.join(timeout)


def start_time(pid):
    """The process's start time in clock ticks, telling it apart from a later one that reuses
    its pid; None once it has gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return int(stat[stat.rfind(b")") + 2:].split()[19])


def stop_tree(proc):
    """Ends the app's process group, then any descendant that left the group."""
    tree = [(pid, start_time(pid)) for pid in process_tree(proc.pid)]
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()
    for pid, started in tree:
        if started is not None and start_time(pid) == started:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def one_run(app, idle, timeout):
    home = tempfile.mkdtemp(prefix="corvane-bench-")
    proc = None
    try:
        env = throwaway_env(home)
        started = time.perf_counter()
        proc = subprocess.Popen([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=env, cwd=home,
                                start_new_session=True)
        watch = StderrWatch(proc.stderr)
        deadline = started + timeout
        while not watch.seen.wait(0.05):
            if proc.poll() is not None:
                watch.join(1)
                if watch.seen.is_set():
                    break
                raise RuntimeError(f"the app ended (status {proc.returncode}) before the page "
                                   "logged a line:\n  " + "\n  ".join(watch.tail))
            if time.perf_counter() > deadline:
                raise RuntimeError(f"no page log line within {timeout:g} s:\n  "
                                   + "\n  ".join(watch.tail))
        ready_ms = (watch.seen_at - started) * 1000
        time.sleep(idle)
        if proc.poll() is not None:
            raise RuntimeError(f"the app ended (status {proc.returncode}) while idle:\n  "
                               + "\n  ".join(watch.tail))
        tree = process_tree(proc.pid)
        sizes = [m for m in map(memory_kib, tree) if m is not None]
        return {"ready_ms": ready_ms, "pss_kib": sum(p for p, _ in sizes),
                "rss_kib": sum(r for _, r in sizes), "processes": len(sizes), "pids": tree}
    finally:
        if proc is not None:
            stop_tree(proc)
            proc.stderr.close()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description="Corvane start-up benchmark")
    parser.add_argument("--app", required=True, help="the executable to start")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5.0,
                        help="seconds to wait after the page's first log line before measuring")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds to wait for the page's first log line")
    parser.add_argument("--json", help="also write the runs and medians to this file")
    args = parser.parse_args()
    if not os.access(args.app, os.X_OK):
        sys.exit(f"startup: {args.app} is not an executable; run scripts/build release")
    if not os.environ.get("DISPLAY"):
        print("startup: no DISPLAY set; the app will not show its page", file=sys.stderr)

    runs = []
    for index in range(args.runs):
        try:
            run = one_run(args.app, args.idle, args.timeout)
        except RuntimeError as err:
            sys.exit(f"startup: run {index + 1} failed: {err}")
        runs.append(run)
        print(f"startup: run {index + 1}: page ready in {run['ready_ms']:.0f} ms; idle memory "
              f"{run['pss_kib'] / 1024:.1f} MiB PSS ({run['rss_kib'] / 1024:.1f} MiB RSS) "
              f"over {run['processes']} processes", flush=True)

    summary = {
        "runs": [{k: v for k, v in r.items() if k != "pids"} for r in runs],
        "median_ready_ms": statistics.median(r["ready_ms"] for r in runs),
        "median_pss_kib": statistics.median(r["pss_kib"] for r in runs),
        "median_rss_kib": statistics.median(r["rss_kib"] for r in runs),
        "processes": max(r["processes"] for r in runs),
    }
    print(f"startup: median over {len(runs)} runs: page ready in "
          f"{summary['median_ready_ms']:.0f} ms; idle memory "
          f"{summary['median_pss_kib'] / 1024:.1f} MiB PSS "
          f"({summary['median_rss_kib'] / 1024:.1f} MiB RSS), {summary['processes']} processes")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary | {"pids": [r["pids"] for r in runs]}, f)


if __name__ == "__main__":
    main()
