"""pipe_load.py APP FAKE_CLAUDE XPOINT_C OUT_DIR load CLIENTS CALLS | disconnects COUNT: the real
app's tool pipe under load, or under abrupt disconnects (run it through tests/support/with-xvfb).

A question is asked of the fake Claude Code, which holds its turn open. Meanwhile CLIENTS tool
servers (the app's own executable started as the agent starts it, from the agent's mcp.json) each
make CALLS read_file calls one after another, every call naming a file of that client's own whose
text names the client and the file: each answer must carry its own JSON-RPC id and its own file's
text, once, none lost or crossed. The calls' p99 must stay within 10x their p50 (a bound on a
stall, not a speed goal; the figures are printed). With CORVANE_SANITIZED=1 (the sanitizer build
the test suite runs) the bound is printed, not held: there every call costs several times more
and a loaded machine's pauses, which hold every client's call at once, fill the p99 on their
own; the release benchmark holds it. Or COUNT clients connect to the pipe
itself and leave abruptly: right after a whole request, half-way through one, with a reset, or
before writing anything; the app must stay up and answer the next tool server. Either way, after a
settle its descriptors, threads and resident memory must be back at the level measured before
(after a warm-up round of the same work, so caches and arenas filled once do not count):
descriptors exactly, threads no more, memory within MEMORY_TOLERANCE_MIB (the sanitizer build's
quarantine of freed blocks is kept small by the test's ASAN_OPTIONS, or it alone would grow
hundreds of MiB). Last the turn is let go and must end as a normal answer."""

import json
import os
import selectors
import socket
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import memory_kib  # noqa: E402
from real_app import AgentApp  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "support"))
from goal import Goals  # noqa: E402

FILES_PER_CLIENT = 8
SANITIZED = os.environ.get("CORVANE_SANITIZED") == "1"
# The app's heap after 64,000 calls may keep a few free pages in its arenas; a leak of even a
# hundred bytes a call is 6 MiB and more, a lost call's buffers far more. The sanitizer's
# allocator keeps more per thread and size class, and its test runs fewer calls.
MEMORY_TOLERANCE_MIB = 16 if SANITIZED else 8
LATENCY_RATIO = 10


def file_text(client, index):
    return f"client {client} file {index}"


class Client:
    """One tool server process spoken to over its standard streams, one request at a time, with
    every answer checked against the request it must answer."""

    def __init__(self, command, env, home, number, calls):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, cwd=home)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.home, self.number, self.calls = home, number, calls
        self.call = -1           # -1: initialize
        self.buffer = b""
        self.sent_at = 0.0
        self.expected = None

    def send_next(self):
        if self.call < 0:
            rid = f"init-{self.number}"
            message = {"jsonrpc": "2.0", "id": rid, "method": "initialize",
                       "params": {"protocolVersion": "2025-06-18"}}
            self.expected = (rid, None)
        else:
            index = self.call % FILES_PER_CLIENT
            # Ids alternate between numbers and strings, as clients may use either.
            rid = self.number * 1_000_000 + self.call if self.call % 2 else f"c{self.number}-{self.call}"
            path = os.path.join(self.home, "files", f"c{self.number}", f"{index}.txt")
            message = {"jsonrpc": "2.0", "id": rid, "method": "tools/call",
                       "params": {"name": "read_file", "arguments": {"path": path}}}
            self.expected = (rid, file_text(self.number, index))
        self.proc.stdin.write((json.dumps(message) + "\n").encode())
        self.proc.stdin.flush()
        self.sent_at = time.perf_counter()

    def answers(self):
        """The complete answer lines read so far; None once the server closed its output."""
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if not chunk:
            return None
        self.buffer += chunk
        *lines, self.buffer = self.buffer.split(b"\n")
        return lines

    def check(self, answer):
        rid, text = self.expected
        if answer.get("id") != rid:
            return f"sent id {rid!r}, got {answer}"
        if text is None:
            return None if "result" in answer else f"initialize answered {answer}"
        result = answer.get("result", {})
        texts = [block.get("text") for block in result.get("content", [])]
        return None if not result.get("isError") and texts == [text] else f"id {rid!r}: {answer}"


def load(app, command, clients, calls):
    """Runs the clients side by side from one thread (a thread per client would measure Python's
    own lock hand-offs); returns the call latencies in seconds."""
    latencies, problems = [], []
    selector = selectors.DefaultSelector()
    live = [Client(command, app.env, app.home, n, calls) for n in range(clients)]
    for client in live:
        selector.register(client.proc.stdout, selectors.EVENT_READ, client)
        client.send_next()
    running = len(live)
    while running and len(problems) < 20:
        ready = selector.select(timeout=60)
        if not ready:
            problems.append(f"no answer from any of {running} tool servers for 60 s")
            break
        for key, _ in ready:
            client = key.data
            lines = client.answers()
            if lines is None or len(lines) > 1:
                problems.append(f"client {client.number} call {client.call}: "
                                f"{'output closed' if lines is None else 'answers nobody asked for'}")
                selector.unregister(key.fileobj)
                running -= 1
                continue
            if not lines:
                continue
            now = time.perf_counter()
            if client.call >= 0:
                latencies.append(now - client.sent_at)
            if (problem := client.check(json.loads(lines[0]))) is not None:
                problems.append(f"client {client.number} call {client.call}: {problem}")
            client.call += 1
            if client.call < client.calls:
                client.send_next()
            else:
                selector.unregister(key.fileobj)
                running -= 1
    for client in live:
        client.proc.stdin.close()
        client.proc.wait(timeout=30)
    if problems:
        app.fail(f"{len(problems)} calls went wrong, the first: " + "\n".join(problems[:10]))
    if len(latencies) != clients * calls:
        app.fail(f"{len(latencies)} answers for {clients * calls} calls")
    return latencies


def disconnect(path, request, variant):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    if variant == 0:
        s.sendall(request)                      # a whole request, then gone before its answer
    elif variant == 1:
        s.sendall(request[: len(request) // 2])  # half a request
    elif variant == 2:
        s.sendall(request)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")  # reset
    s.close()                                   # variant 3: nothing written at all


def disconnects(app, pipe_path, count):
    path = os.path.join(app.home, "files", "c0", "0.txt")
    request = (json.dumps({"call": {"id": "x", "name": "read_file", "input": {"path": path}}}) + "\n").encode()
    errors = []

    def worker(first):
        for n in range(first, count, 8):
            try:
                disconnect(pipe_path, request, n % 4)
            except OSError as error:
                errors.append(f"disconnect {n}: {error!r}")

    threads = [threading.Thread(target=worker, args=(w,)) for w in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        app.fail(f"{len(errors)} connections failed, the first: {errors[:5]}")


def levels(pid):
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    threads = len(os.listdir(f"/proc/{pid}/task"))
    rss = memory_kib(pid)[1]
    return {"fds": fds, "threads": threads, "rss_kib": rss}


def settled_levels(app, baseline=None, seconds=20.0):
    """The app's levels once the work left over (answers to departed clients, events) is done:
    read until they match the baseline or stop falling."""
    time.sleep(2.0)
    deadline = time.monotonic() + seconds
    now = levels(app.proc.pid)
    while baseline and time.monotonic() < deadline:
        if now["fds"] <= baseline["fds"] and now["threads"] <= baseline["threads"] and \
                now["rss_kib"] <= baseline["rss_kib"] + MEMORY_TOLERANCE_MIB * 1024:
            break
        time.sleep(1.0)
        now = levels(app.proc.pid)
    return now


def tool_server_command(app):
    starts = [e for e in app.fake_log() if "args" in e]
    args = starts[-1]["args"]
    with open(args[args.index("--mcp-config") + 1]) as f:
        server = json.load(f)["mcpServers"]["corvane"]
    return [server["command"], *server["args"]]


def held_turn(app, clients):
    """Starts the app with a question whose turn stays open until let_go() (the returned
    function) is called; returns the tool server's command and the pipe's path."""
    for client in range(clients):
        folder = os.path.join(app.home, "files", f"c{client}")
        os.makedirs(folder)
        for index in range(FILES_PER_CLIENT):
            with open(os.path.join(folder, f"{index}.txt"), "w") as f:
                f.write(file_text(client, index))
    let_go_path = os.path.join(app.home, "let-go")
    app.start([[{"text": "일하는 중"}, {"wait_file": let_go_path}, {"text": " 끝"}, {"result": "일하는 중 끝"}]])
    app.unfold()
    app.ask_until_read("hold the turn")
    command = tool_server_command(app)

    def let_go(timeout=60, strict=True):
        """Ends the held turn, which must end as a normal answer; returns how long the page took
        to show its end (it first works through every tool call's events), or None when it had
        not within timeout and strict is off."""
        started = time.monotonic()
        with open(let_go_path, "w"):
            pass
        if not strict:
            deadline = started + timeout
            while "답 끝 (" not in app.log_text():
                if app.proc.poll() is not None:
                    app.fail(f"the app ended (status {app.proc.returncode}) after the load")
                if time.monotonic() > deadline:
                    return None
                time.sleep(0.5)
        app.wait_log("답 끝 (", timeout=timeout)
        return time.monotonic() - started

    return command, pipe_socket_path(command[-1]), let_go


def check_levels(app, before, after, what):
    print(f"{app.name}: before {before}, after {what} {after} (memory tolerance {MEMORY_TOLERANCE_MIB} MiB)",
          flush=True)
    found = []
    # Fewer is no leak: a descriptor open for a moment at the first reading (a lookup, a page
    # request) may be gone by the second.
    if after["fds"] > before["fds"]:
        found.append(f"descriptors {before['fds']} -> {after['fds']}")
    if after["threads"] > before["threads"]:
        found.append(f"threads {before['threads']} -> {after['threads']}")
    if after["rss_kib"] > before["rss_kib"] + MEMORY_TOLERANCE_MIB * 1024:
        found.append(f"resident memory {before['rss_kib']} KiB -> {after['rss_kib']} KiB")
    return found


def run_load(app, clients, calls):
    command, _, let_go = held_turn(app, clients)
    # A first round fills the pools, caches and allocator arenas once.
    load(app, command, clients, max(1, calls // 2))
    before = settled_levels(app)
    started = time.monotonic()
    latencies = load(app, command, clients, calls)
    took = time.monotonic() - started
    latencies.sort()
    p50 = statistics.median(latencies)
    p99 = latencies[int(len(latencies) * 0.99) - 1]
    print(f"{app.name}: {clients} clients x {calls} calls in {took:.1f} s "
          f"({clients * calls / took:.0f} calls/s); p50 {p50 * 1e3:.2f} ms, p99 {p99 * 1e3:.2f} ms "
          f"(p99/p50 {p99 / p50:.1f}, bound {LATENCY_RATIO}); "
          f"max {latencies[-1] * 1e3:.1f} ms", flush=True)
    after = settled_levels(app, before)
    found = check_levels(app, before, after, f"{clients * calls} calls")
    goals = Goals(f"{app.name}: ")
    goals.check("every call answered once with its own id and its own file's text", "none lost or crossed", True)
    goals.check("descriptors, threads and memory back at their level after the load",
                "; ".join(found) or "all back", not found)
    if SANITIZED:
        print(f"{app.name}: p99/p50 {p99 / p50:.1f} in the sanitizer build, not held against the bound "
              f"of {LATENCY_RATIO}x (the release benchmark holds it)", flush=True)
    elif not goals.check(f"p99 within {LATENCY_RATIO}x p50 (no stall)", f"p99/p50 {p99 / p50:.1f}",
                         p99 <= LATENCY_RATIO * p50):
        found.append(f"p99 {p99 * 1e3:.2f} ms is over {LATENCY_RATIO}x p50 {p50 * 1e3:.2f} ms")
    if found:
        app.fail("; ".join(found))
    # The page keeps every call of a turn and copies that list at each call's start and end, so
    # after the benchmark's 128,000 calls in one turn (no agent's turn comes near: they stop at a
    # few dozen steps) it needs minutes to catch up. The benchmark reports it; a test's size must
    # end at once.
    benchmark = clients * calls > 10_000
    ended = let_go(180 if benchmark else 120, strict=not benchmark)
    print(f"{app.name}: the held turn's end reached the page "
          f"{'only after 180 s and more' if ended is None else f'{ended:.1f} s after it was let go'}", flush=True)


def run_disconnects(app, count):
    command, pipe_path, let_go = held_turn(app, 4)
    load(app, command, 4, 50)
    disconnects(app, pipe_path, count // 4)                    # warm-up
    before = settled_levels(app)
    disconnects(app, pipe_path, count)
    load(app, command, 1, 3)                                   # the next client is answered
    after = settled_levels(app, before)
    found = check_levels(app, before, after, f"{count} abrupt disconnects")
    if found:
        app.fail("; ".join(found))
    let_go()


def main():
    app_path, fake_claude, xpoint_c, out = map(os.path.abspath, sys.argv[1:5])
    mode, sizes = sys.argv[5], [int(v) for v in sys.argv[6:]]
    with AgentApp(app_path, fake_claude, xpoint_c, out, f"pipe-{mode}") as app:
        if mode == "load":
            run_load(app, *sizes)
        else:
            run_disconnects(app, *sizes)


def pipe_socket_path(name):
    uid = os.getuid()
    runtime = f"/run/user/{uid}"
    try:
        st = os.lstat(runtime)
        own = os.path.isdir(runtime) and not os.path.islink(runtime) and st.st_uid == uid and st.st_mode & 0o022 == 0
    except OSError:
        own = False
    return os.path.join(runtime + "/corvane" if own else f"/tmp/corvane-{uid}", name)


if __name__ == "__main__":
    main()
