"""The WebKit web processes this process started, and what they use."""
import os


def web_processes():
    """The pids (as text) of this process's WebKit web processes."""
    me = str(os.getpid())
    out = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if name.startswith("WebKitWebProces") and stat[stat.rindex(")") + 2:].split()[1] == me:
            out.append(pid)
    return out


def cpu_ms(pid):
    """The user and system CPU time of a process, in ms (0 once it has ended)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def written_mib(pid):
    """What the process has written and cannot give back without freeing it: its dirty private
    pages (heap, buffers, what it changed of the libraries) and any it swapped out. Not its clean
    private pages, library code the kernel drops and reads back as the machine's page cache comes
    and goes: 30 to 50 MiB of the engine's own code came and went between readings."""
    total = 0
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
        for line in f:
            if line.startswith(("Private_Dirty:", "Swap:")):
                total += int(line.split()[1])
    return total / 1024
