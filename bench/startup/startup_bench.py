"""Start-up benchmark driver: time to the page's first log line, idle memory and idle CPU, side
by side with a bare web view.

Starts the app several times, each with a throw-away HOME, and for each run measures
  - the time from starting the executable to the first standard-error line that begins with
    the page's log prefix (the page sends one as soon as it has loaded), and
  - once the app has sat idle for a while after that, the memory of the whole process tree
    (the app and every descendant, WebKit's web and network processes included): the sum of
    the proportional set sizes from /proc/PID/smaps_rollup, so pages shared between the
    processes count once, plus the plain sum of resident sizes for comparison.
With --bare, every run of the app is followed by one of the bare web view (a GTK window holding
one WebKitGTK view that loads a one-line page and says "bare: loaded"), started the same way and
measured the same way, and the medians are printed side by side with their ratios. With --cpu,
each run also measures the CPU time the whole tree uses in 10 s while idle: the app open (a fresh
profile unfolds the island) and folded (a second launch folds it), the bare view as it sits.
Prints every run and the medians. Needs a display: startup_bench.sh runs it under Xvfb.

With --before, an earlier build of the app takes its turn after each run of the app, measured
the same way, so a change and what it replaces are compared in one run.

With --trace, every side is started with CORVANE_STARTUP_TRACE=1, so it marks its start-up steps
on standard error ("startup: <CLOCK_MONOTONIC ms> <what>"); the driver prints the median time of
each step since the process was started, side by side. A side that marks nothing shows no steps.

Usage: python3 startup_bench.py --app PATH [--before PATH] [--bare PATH] [--cpu] [--trace] [--runs N]
                                [--idle S] [--timeout S] [--json FILE]
"""

import argparse
import json
import re
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/support"))
from proc_tree import (cpu_between, process_tree, stop_tree, throwaway_env,  # noqa: E402
                       tree_cpu, tree_memory_kib)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from goal import Goals  # noqa: E402

APP_MARKER = b"[corvane] ui: "
TRACE_PREFIXES = ("[corvane] startup: ", "startup: ")
BARE_MARKER = b"bare: loaded"
CPU_WINDOW_S = 10.0
OPEN_SETTLE_S = 12.0    # the aura breathes twice and rests within 10 s of the unfolding
FOLDED_SETTLE_S = 10.0


class StderrWatch:
    """Drains the child's standard error (so it never blocks on a full pipe), notes when the
    marker line arrives and counts the lines holding a text."""

    def __init__(self, stream, marker):
        self.marker = marker
        self.seen = threading.Event()
        self.seen_at = None
        self.tail = []
        self.lines = []
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in iter(stream.readline, b""):
            if not self.seen.is_set() and line.startswith(self.marker):
                self.seen_at = time.perf_counter()
                self.seen.set()
            text = line.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(text)
            self.tail = (self.tail + [text])[-20:]

    def count(self, text):
        return sum(text in line for line in list(self.lines))

    def join(self, timeout):
        self._thread.join(timeout)


def trace_marks(lines, started_ms):
    """The first time each traced step was marked, in ms since the process was started. A step's
    closing remark in parentheses (sizes, durations) is left out of its name, so runs line up."""
    marks = {}
    for line in lines:
        prefix = next((p for p in TRACE_PREFIXES if line.startswith(p)), None)
        if prefix is None:
            continue
        clock, _, what = line[len(prefix):].partition(" ms ")
        what = re.sub(r" \(.*\)$", "", what)
        try:
            marks.setdefault(what, float(clock) - started_ms)
        except ValueError:
            continue
    return marks


def idle_cpu_s(proc):
    before = tree_cpu(proc.pid)
    time.sleep(CPU_WINDOW_S)
    return cpu_between(before, tree_cpu(proc.pid))


def one_run(program, marker, idle, timeout, cpu=None, trace=False):
    """One start of program: ready time, then either idle memory after `idle` seconds, or with
    cpu ("app" or "bare") the idle CPU phases first and the memory after them."""
    home = tempfile.mkdtemp(prefix="corvane-bench-")
    proc = None
    try:
        env = throwaway_env(home)
        if trace:
            env["CORVANE_STARTUP_TRACE"] = "1"
        started_ms = time.monotonic() * 1000  # the clock the traced steps are marked on
        started = time.perf_counter()
        proc = subprocess.Popen(program, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=env, cwd=home, start_new_session=True)
        watch = StderrWatch(proc.stderr, marker)

        def ended(what):
            return RuntimeError(f"{program[0]} ended (status {proc.returncode}) {what}:\n  "
                                + "\n  ".join(watch.tail))

        deadline = started + timeout
        while not watch.seen.wait(0.05):
            if proc.poll() is not None:
                watch.join(1)
                if watch.seen.is_set():
                    break
                raise ended("before the page logged a line")
            if time.perf_counter() > deadline:
                raise RuntimeError(f"no page log line within {timeout:g} s:\n  "
                                   + "\n  ".join(watch.tail))
        run = {"ready_ms": (watch.seen_at - started) * 1000}

        def wait_line(text, seen=0):
            limit = time.perf_counter() + timeout
            while watch.count(text) <= seen:
                if proc.poll() is not None:
                    raise ended(f"before logging '{text}'")
                if time.perf_counter() > limit:
                    raise RuntimeError(f"no '{text}' within {timeout:g} s:\n  " + "\n  ".join(watch.tail))
                time.sleep(0.05)

        if cpu == "app":
            wait_line("view hidden → home")
            time.sleep(OPEN_SETTLE_S)
            run["open_cpu_s"] = idle_cpu_s(proc)
            subprocess.run([program[0]], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env, cwd=home, timeout=timeout)
            wait_line("view home → hidden")
            time.sleep(FOLDED_SETTLE_S)
            run["folded_cpu_s"] = idle_cpu_s(proc)
        elif cpu == "bare":
            time.sleep(FOLDED_SETTLE_S)
            run["idle_cpu_s"] = idle_cpu_s(proc)
        else:
            time.sleep(idle)
        if proc.poll() is not None:
            raise ended("while idle")
        tree = process_tree(proc.pid)
        pss, rss, processes = tree_memory_kib(proc.pid)
        if trace:
            run["marks"] = trace_marks(list(watch.lines), started_ms)
        return run | {"pss_kib": pss, "rss_kib": rss, "processes": processes, "pids": tree}
    finally:
        if proc is not None:
            stop_tree(proc)
            proc.stderr.close()
        shutil.rmtree(home, ignore_errors=True)


def describe(name, run):
    text = (f"{name}: page ready in {run['ready_ms']:.0f} ms; idle memory {run['pss_kib'] / 1024:.1f} MiB "
            f"PSS ({run['rss_kib'] / 1024:.1f} MiB RSS) over {run['processes']} processes")
    for key, label in (("open_cpu_s", "open"), ("folded_cpu_s", "folded"), ("idle_cpu_s", "idle")):
        if key in run:
            text += f"; {label} {100 * run[key] / CPU_WINDOW_S:.2f} % CPU"
    return text


def medians(runs):
    keys = [k for k in runs[0] if k not in ("pids", "processes", "marks")]
    out = {f"median_{k}": statistics.median(r[k] for r in runs) for k in keys}
    out["processes"] = max(r["processes"] for r in runs)
    steps = {}
    for r in runs:
        for what, ms in r.get("marks", {}).items():
            steps.setdefault(what, []).append(ms)
    if steps:
        out["median_marks_ms"] = {what: statistics.median(times) for what, times in steps.items()}
    return out


def print_steps(sides):
    """The traced steps of every side, in the order of the first side's medians."""
    marked = [(name, side.get("median_marks_ms", {})) for name, side in sides]
    order = []
    for _, marks in marked:
        order += [what for what, _ in sorted(marks.items(), key=lambda m: m[1]) if what not in order]
    if not order:
        return
    print("startup: traced steps, median ms since the process was started:")
    print("startup:   " + "".join(f"{name:>9}" for name, _ in marked) + "  step")
    for what in order:
        cells = "".join(f"{marks[what]:9.0f}" if what in marks else f"{'':>9}" for _, marks in marked)
        print(f"startup:   {cells}  {what}")

# What the app aims for beside the bare window, each as the figure it is checked on: the medians
# of both sides, started as whole process trees the same way and in alternating turns.
READY_RATIO_GOAL = 1.30
PSS_GOAL_MIB = 30.0
FOLDED_CPU_GOAL_PCT, OPEN_CPU_GOAL_PCT = 1.0, 5.0


def spread(runs, key, scale=1.0):
    values = [r[key] * scale for r in runs]
    return f"median {statistics.median(values):.0f} (min {min(values):.0f}, max {max(values):.0f})"


def compare_with_bare(runs, summary, cpu, goals):
    """The app (and the earlier build, for comparison only) against the bare window: ready time
    and idle memory with their spread and ratio, each goal said held or missed for the app."""
    base = summary["bare"]
    bare_ready, bare_pss = base["median_ready_ms"], base["median_pss_kib"] / 1024
    n = len(runs["bare"])
    print(f"startup: against the bare window, each side a whole process tree started the same way, "
          f"{n} alternating runs each:")
    print(f"startup:   bare window loaded in ms: {spread(runs['bare'], 'ready_ms')}; "
          f"idle memory {bare_pss:.1f} MiB PSS")
    for name in ("app", "before"):
        side = summary if name == "app" else summary.get("before")
        if side is None:
            continue
        ready, pss = side["median_ready_ms"], side["median_pss_kib"] / 1024
        ratio = ready / bare_ready
        print(f"startup:   {name} page ready in ms: {spread(runs[name], 'ready_ms')}; ratio {ratio:.2f} "
              f"({ready - bare_ready:+.0f} ms); idle memory {pss:.1f} MiB PSS ({pss - bare_pss:+.1f} MiB)")
        if cpu:
            folded = 100 * side["median_folded_cpu_s"] / CPU_WINDOW_S
            opened = 100 * side["median_open_cpu_s"] / CPU_WINDOW_S
            bare_cpu = 100 * base["median_idle_cpu_s"] / CPU_WINDOW_S
            print(f"startup:   {name} idle CPU over {CPU_WINDOW_S:g} s: folded {folded:.2f} %, open {opened:.2f} %; "
                  f"bare window {bare_cpu:.2f} %")
        if name != "app":
            continue
        goals.check(f"page ready at most {READY_RATIO_GOAL:.2f}x the bare window's load (medians)",
                    f"{ratio:.2f}x ({ready - bare_ready:+.0f} ms)", ratio <= READY_RATIO_GOAL)
        goals.check(f"idle memory at most {PSS_GOAL_MIB:.0f} MiB above the bare window's (PSS medians)",
                    f"{pss - bare_pss:+.1f} MiB", pss - bare_pss <= PSS_GOAL_MIB)
        if cpu:
            goals.check(f"folded and idle under {FOLDED_CPU_GOAL_PCT:g} % of a CPU (median)", f"{folded:.2f} %",
                        folded < FOLDED_CPU_GOAL_PCT)
            goals.check(f"open and idle under {OPEN_CPU_GOAL_PCT:g} % of a CPU (median)", f"{opened:.2f} %",
                        opened < OPEN_CPU_GOAL_PCT)


def main():
    parser = argparse.ArgumentParser(description="Corvane start-up benchmark")
    parser.add_argument("--app", required=True, help="the executable to start")
    parser.add_argument("--bare", help="a bare web view's command line, started after each run of the app")
    parser.add_argument("--before", help="an earlier build of the app, started the same way in the same turns, "
                        "so a change is measured against what it replaces in one run")
    parser.add_argument("--cpu", action="store_true", help="also measure the idle CPU of each run")
    parser.add_argument("--trace", action="store_true",
                        help="start every side with CORVANE_STARTUP_TRACE=1 and print its steps' medians")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=5.0,
                        help="seconds to wait after the page's first log line before measuring")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds to wait for the page's first log line")
    parser.add_argument("--json", help="also write the runs and medians to this file")
    args = parser.parse_args()
    bare = shlex.split(args.bare) if args.bare else None
    for program in filter(None, (args.app, args.before, bare and bare[0])):
        if not os.access(program, os.X_OK):
            sys.exit(f"startup: {program} is not an executable; run scripts/build release")
    if not os.environ.get("DISPLAY"):
        print("startup: no DISPLAY set; the app will not show its page", file=sys.stderr)

    # Alternating, so a machine that gets busier or quieter during the runs weighs on both sides.
    sides = [("app", [args.app], APP_MARKER, "app" if args.cpu else None)]
    if args.before:
        sides.append(("before", [args.before], APP_MARKER, "app" if args.cpu else None))
    if args.bare:
        sides.append(("bare", bare, BARE_MARKER, "bare" if args.cpu else None))
    runs = {name: [] for name, *_ in sides}
    for index in range(args.runs):
        # Each round starts with the next side, so that no side always starts right after the
        # other's tree was torn down.
        turn = index % len(sides)
        for name, program, marker, cpu in sides[turn:] + sides[:turn]:
            try:
                run = one_run(program, marker, args.idle, args.timeout, cpu, args.trace)
            except RuntimeError as err:
                sys.exit(f"startup: {name} run {index + 1} failed: {err}")
            runs[name].append(run)
            print("startup: " + describe(f"{name} run {index + 1}", run), flush=True)

    summary = {"runs": [{k: v for k, v in r.items() if k != "pids"} for r in runs["app"]]} | medians(runs["app"])
    print(f"startup: median over {args.runs} runs: page ready in "
          f"{summary['median_ready_ms']:.0f} ms; idle memory "
          f"{summary['median_pss_kib'] / 1024:.1f} MiB PSS "
          f"({summary['median_rss_kib'] / 1024:.1f} MiB RSS), {summary['processes']} processes")
    if args.before:
        summary["before"] = medians(runs["before"])
    goals = Goals("startup:   ")
    if args.bare:
        summary["bare"] = medians(runs["bare"])
        compare_with_bare(runs, summary, args.cpu, goals)
    if args.trace:
        print_steps([("app", summary)] + [(name, summary[name]) for name in ("before", "bare") if name in summary])
    if args.json:
        with open(args.json, "w") as f:
            json.dump(summary | {"pids": [r["pids"] for side in runs.values() for r in side]}, f)
    sys.exit(goals.exit_status())


if __name__ == "__main__":
    main()
