"""A started program's whole process tree (the app and every descendant, WebKit's web and
network processes included) as /proc shows it: who belongs to it, the CPU time and memory it
uses, a throw-away home to start it in, and ending it. Shared by the real-app tests and the
start-up benchmark."""

import os
import signal
import subprocess

TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name, or None once it has gone. The
    command name may hold spaces and parentheses: fields resume after the last ")"."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rfind(b")") + 2:].split()


def children_map():
    """ppid -> [pid] for every process we can see."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit() and (fields := _stat_fields(name)) is not None:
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


def start_time(pid):
    """The process's start time in clock ticks, telling it apart from a later one that reuses
    its pid; None once it has gone."""
    fields = _stat_fields(pid)
    return int(fields[19]) if fields else None


def _thread_cpu(pid):
    """{thread id: CPU seconds so far} of one process, empty once it has gone. The scheduler's own
    count of each thread's time on a CPU, in nanoseconds, where the kernel keeps it; the
    tick-sampled user and system times (10 ms steps, blurred on a busy machine) otherwise."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                out[task] = int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            fields = _stat_fields(f"{pid}/task/{task}")
            if fields:
                out[task] = (int(fields[11]) + int(fields[12])) / TICKS
    return out


def tree_cpu(root):
    """{(pid, start time, thread id): CPU seconds} over the tree. Compare two readings key by key
    (cpu_between): a thread that started in between counts from zero, one that ended drops out."""
    out = {}
    for pid in process_tree(root):
        started = start_time(pid)
        for task, seconds in _thread_cpu(pid).items():
            out[(pid, started, task)] = seconds
    return out


def cpu_between(before, after, pid=None):
    """CPU seconds used between two readings of tree_cpu, of the whole tree or of one process."""
    return sum(seconds - before.get(key, 0.0) for key, seconds in after.items() if pid in (None, key[0]))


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


def tree_memory_kib(root):
    """(pss, rss, processes) summed over the tree: PSS counts pages shared between the
    processes once."""
    sizes = [m for m in map(memory_kib, process_tree(root)) if m is not None]
    return sum(p for p, _ in sizes), sum(r for _, r in sizes), len(sizes)


def throwaway_env(home):
    """The environment with HOME and the XDG folders inside home, so a run touches nothing of
    the user's."""
    env = dict(os.environ)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime)
    return env


def stop_tree(proc):
    """Ends a program started in its own session: its process group, then any descendant that
    left the group."""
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
