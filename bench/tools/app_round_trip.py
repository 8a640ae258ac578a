"""app_round_trip.py APP FAKE_CLAUDE XPOINT_C STUB [ROUNDS CALLS]: one tools/call round trip through
the real app, in a turn held open by the fake Claude Code, against the same round trip to a
do-nothing C server. Our side is the tool server the agent is given (the app's own executable),
which forwards the call over the app's tool pipe to its executor and back; the floor answers the
call itself. Each round makes CALLS calls (cant_do, whose body does nothing, so the figure is the
path and not a tool's work) on one side, then on the other; the medians of the rounds' medians
are printed with their spread and the ratio. Run it through tests/support/with-xvfb."""

import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "reliability"))
from pipe_load import held_turn  # noqa: E402
from real_app import AgentApp  # noqa: E402
sys.path.insert(0, os.path.join(here, "..", "support"))
from goal import Goals  # noqa: E402

MIN_ROUNDS = 7
# The app's path is our tool server, the pipe, the executor on the app's runtime and back: a
# handful of hops between threads and processes where the floor makes none, so its goal is a time
# (an agent's tool call that an agent waits on), the floor printed beside it.
GOAL_MS = 1.0
CALL = b'{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"cant_do","arguments":{"what":"x"}}}\n'
INITIALIZE = b'{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}}\n'


class Server:
    """A tool server on its standard streams, asked one request at a time."""

    def __init__(self, command, env, cwd):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, cwd=cwd, bufsize=0)
        self.buffer = b""

    def ask(self, line):
        os.write(self.proc.stdin.fileno(), line)
        while b"\n" not in self.buffer:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("the tool server closed its output")
            self.buffer += chunk
        answer, self.buffer = self.buffer.split(b"\n", 1)
        return answer

    def round(self, calls):
        """The median of `calls` round trips, in seconds."""
        took = []
        for _ in range(calls):
            start = time.perf_counter()
            answer = self.ask(CALL)
            took.append(time.perf_counter() - start)
            if b'"isError":true' not in answer:
                raise RuntimeError(f"unexpected answer {answer[:200]!r}")
        return statistics.median(took)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def describe(name, values):
    print(f"    {name:<12} median {statistics.median(values) * 1e6:8.1f} µs "
          f"(min {min(values) * 1e6:8.1f}, max {max(values) * 1e6:8.1f})", flush=True)


def main():
    app_path, fake_claude, xpoint_c, stub = map(os.path.abspath, sys.argv[1:5])
    rounds = max(MIN_ROUNDS, int(sys.argv[5]) if len(sys.argv) > 5 else 11)
    calls = int(sys.argv[6]) if len(sys.argv) > 6 else 200
    with AgentApp(app_path, fake_claude, xpoint_c, None, "tools-round-trip") as app:
        command, _, let_go = held_turn(app, 1)
        ours = Server(command, app.env, app.home)
        floor = Server([stub], app.env, app.home)
        for server in (ours, floor):
            server.ask(INITIALIZE)
            server.round(50)  # the pipe connected, the pools and caches warm
        ours_medians, floor_medians = [], []
        for _ in range(rounds):
            ours_medians.append(ours.round(calls))
            floor_medians.append(floor.round(calls))
        ours.close()
        floor.close()
        let_go()
    print(f"tools/call round trip (cant_do) in a held turn, {rounds} alternating rounds of {calls} calls, "
          "the medians of the rounds' medians:")
    describe("ours (app)", ours_medians)
    describe("C stub", floor_medians)
    ratio = statistics.median(ours_medians) / statistics.median(floor_medians)
    print(f"    ratio (ours / C stub): {ratio:.2f}x", flush=True)
    goals = Goals()
    ours_ms = statistics.median(ours_medians) * 1e3
    goals.check(f"a call's round trip through the app within {GOAL_MS:g} ms (median of the rounds' medians)",
                f"{ours_ms:.3f} ms, {ratio:.2f}x the C stub's", ours_ms <= GOAL_MS)
    sys.exit(goals.exit_status())


if __name__ == "__main__":
    main()
