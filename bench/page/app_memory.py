#!/usr/bin/python3
"""The memory of the app's two processes over many answers in the real app. memory.py runs the page in an engine
set up like the app's; this runs the app itself under Xvfb (run it through tests/support/with-xvfb),
with a fake Claude Code as the signed-in provider answering through the app's own agent pipeline.
While the fake holds the turn, a read_file call goes through a tool server the app's way (the
app's own executable as the agent starts it), so the page draws its tool row; then 3 KB of
Markdown comes in 20 pieces and the turn ends. "open": the island stays open, each question typed
into the ask box. "folded": the first question is typed into the ask box and the island folded as
it goes; the answer ends as the folded island's card, and each next question is asked from that
card (its reply row), so the island never unfolds again: a user who keeps asking while it stays
out of the way.

The private dirty memory (with any of it swapped out: what a process wrote and cannot give back
without freeing it) of the web process and of the app process itself is read after answer 25 and
every READ_EVERY answers after, each time once the page has rested and the reading holds steady.
The web process hears only what the app tells it (that its memory is short, every ten seconds):
what it keeps past that is what is read. The goal, for each process, is every reading within
GOAL_MIB of the one at answer 25, in each of RUNS runs one after another (the keys typed reach one
display's focus); the line through the readings (least squares) is printed beside it.

With CORVANE_MEMORY_STILL=1 the app runs as for a user who turned animations off (GTK's
gtk-enable-animations, which the page reads as prefers-reduced-motion): what grows then is not
the page's motion. Usage:
  app_memory.py APP FAKE_CLAUDE XPOINT_C [ANSWERS [open|folded]]   (300 answers by default)"""
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
sys.path.insert(0, os.path.join(TOP, "bench", "support"))
sys.path.insert(0, os.path.join(TOP, "ui", "test", "webkit"))
from goal import Goals  # noqa: E402
from real_app import ASK, AgentApp  # noqa: E402
from webproc import written_mib  # noqa: E402

FIRST_READING = 25
READ_EVERY = int(os.environ.get("CORVANE_MEMORY_EVERY", "25"))
RUNS = int(os.environ.get("CORVANE_MEMORY_RUNS", "1"))
STILL = bool(os.environ.get("CORVANE_MEMORY_STILL"))
GOAL_MIB = 5.0
PIECES = 20
# The app has its web process give back what it holds every ten seconds: a reading waits for the
# next such check, so it shows what stays, not what a check was about to take.
SETTLE_S = 12
STEADY, STEADY_MIB, MAX_SAMPLES = 4, 0.2, 60
CARD_SHOWN_S = 1.2
# The answer card's reply button (the right one of its three) and the ask field of its reply row,
# on a 1920 px screen.
CARD_REPLY = (1029, 208)
CARD_REPLY_ASK = (900, 208)


def answer_text(n):
    """About 3 KB of Markdown, different for every answer, so no text is shared between them."""
    text = ""
    for i in range(1, 1000):
        if len(text) >= 3000:
            break
        text += f"**{n}.{i} 절** 답의 한 줄이에요. The quick brown fox jumps over the lazy dog {n * i}.\n"
        text += f"- 항목 {i}: `value_{n}_{i}` 를 바꿨어요\n\n"
    return text


class ToolServer:
    """One tool server, started as the agent starts it, making read_file calls one at a time."""

    def __init__(self, app):
        starts = [e for e in app.fake_log() if "args" in e]
        args = starts[-1]["args"]
        with open(args[args.index("--mcp-config") + 1]) as f:
            server = json.load(f)["mcpServers"]["corvane"]
        self.proc = subprocess.Popen([server["command"], *server["args"]], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=app.env, cwd=app.home)
        self.file = os.path.join(app.home, "notes.txt")
        with open(self.file, "w") as f:
            f.write("a note the tool reads\n")
        self.request("initialize", {"protocolVersion": "2025-06-18"})

    def request(self, method, params):
        message = {"jsonrpc": "2.0", "id": 1, "method": method, "params": params}
        self.proc.stdin.write((json.dumps(message) + "\n").encode())
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError(f"the tool server ended during {method}")
        return json.loads(line)

    def read_file(self):
        self.request("tools/call", {"name": "read_file", "arguments": {"path": self.file}})

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


def one_run(app_path, fake, xpoint, answers, folded, number):
    with AgentApp(app_path, fake, xpoint, None, f"app-memory-{number}") as app:
        if STILL:
            still_desktop(app.home)
        replies = []
        for n in range(1, answers + 1):
            text = answer_text(n)
            cut = -(-len(text) // PIECES)
            steps = [{"wait_file": os.path.join(app.home, f"go-{n}")}]
            for i in range(PIECES):
                steps += [{"text": text[i * cut:(i + 1) * cut]}, {"sleep_ms": 20}]
            replies.append(steps + [{"result": text}])
        app.start(replies)
        app.unfold()
        readings = {}
        tools = None
        for n in range(1, answers + 1):
            if n == 1:
                app.ask_until_read(f"question {n}")
                tools = ToolServer(app)
                if folded:
                    app.second_launch()
            elif folded:
                ask_from_card(app, n)
            else:
                ask_typed(app, n)
            # The tool row, then the answer.
            tools.read_file()
            with open(os.path.join(app.home, f"go-{n}"), "w"):
                pass
            app.wait_log(f"답 끝 ({len(answer_text(n))}자)", count=count_ended(app, answer_text(n), n), timeout=120)
            if folded:
                app.wait_log("섬 표시: answer:", count=n, timeout=60)
                time.sleep(CARD_SHOWN_S)
            else:
                time.sleep(1.5)   # the typewriter writes the answer out
            if n >= FIRST_READING and ((n - FIRST_READING) % READ_EVERY == 0 or n == answers):
                readings[n] = steady_readings(app)
                print(f"app memory: run {number}, after {n} answers the web process holds {readings[n]['web']:.1f} MiB "
                      f"written, the app process {readings[n]['app']:.1f} MiB", flush=True)
        tools.close()
        return readings


def ask_from_card(app, n):
    """The next question from the folded island's answer card: its reply button, the question
    typed into the row that takes the buttons' place, Enter. The island stays folded."""
    before = len(app.questions_read())
    for _ in range(3):
        if app.view() != "hidden":
            app.fail(f"the island unfolded before question {n}: {app.view()}")
        app.point(*CARD_REPLY, "click")
        time.sleep(1.0)   # the buttons fade out before the row comes in and takes the keyboard
        app.point(*CARD_REPLY_ASK, "type", f"question {n}")
        app.point(*CARD_REPLY_ASK, "enter")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if len(app.questions_read()) > before:
                return
            time.sleep(0.1)
    app.fail(f"the fake never read question {n}, asked from the card")


def still_desktop(home):
    """GTK's setting for a desktop without animations, in the app's own home."""
    folder = os.path.join(home, ".config", "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-enable-animations=0\n")


def count_ended(app, text, n):
    # Answers of the same length end with the same line; the n-th such line is this answer's.
    return sum(1 for k in range(1, n + 1) if len(answer_text(k)) == len(text))


def ask_typed(app, n):
    """The ask box keeps the focus from one question to the next (and takes it when the island
    unfolds): the question is typed and sent without a click, which would land on the answer."""
    before = len(app.questions_read())
    for _ in range(3):
        app.point(*ASK, "type", f"question {n}")
        app.point(*ASK, "enter")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if len(app.questions_read()) > before:
                return
            time.sleep(0.1)
        if app.view() != "home":
            app.unfold()
    app.fail(f"the fake never read question {n}")


def steady_readings(app):
    """Both processes' memory once the page has rested, each once it holds steady."""
    time.sleep(SETTLE_S)
    web = app.web_processes()
    if len(web) != 1:
        app.fail(f"expected one web process, found {web}")
    return {"web": steady_mib(web[0]), "app": steady_mib(app.proc.pid)}


def steady_mib(pid):
    samples = []
    while len(samples) < MAX_SAMPLES:
        samples.append(written_mib(pid))
        last = samples[-STEADY:]
        if len(last) == STEADY and max(last) - min(last) <= STEADY_MIB:
            break
        time.sleep(1)
    return min(samples[-STEADY:])


def trend(readings):
    xs = sorted(readings)
    ys = [readings[x] for x in xs]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    return slope * (xs[-1] - xs[0])


PROCESSES = (("web", "web process"), ("app", "app process"))


def main():
    app_path, fake, xpoint = map(os.path.abspath, sys.argv[1:4])
    answers = int(sys.argv[4]) if len(sys.argv) > 4 else 300
    if answers < FIRST_READING:
        sys.exit(f"app memory: the first reading comes after answer {FIRST_READING}; asked for {answers} answers")
    folded = len(sys.argv) > 5 and sys.argv[5] == "folded"
    mode = ("folded" if folded else "open") + (", animations off" if STILL else "")
    apart = {key: [] for key, _ in PROCESSES}
    for number in range(1, RUNS + 1):
        readings = one_run(app_path, fake, xpoint, answers, folded, number)
        for key, name in PROCESSES:
            mine = {n: r[key] for n, r in readings.items()}
            base = mine[min(mine)]
            apart[key].append(max(abs(v - base) for v in mine.values()))
            line = trend(mine) if len(mine) > 1 else 0.0
            figures = " ".join(f"{n}:{mine[n]:.1f}" for n in sorted(mine))
            print(f"app memory: run {number} ({mode}), {name}: {figures} MiB; at most {apart[key][-1]:.1f} MiB from "
                  f"answer {FIRST_READING}'s; {line:+.1f} MiB along the line", flush=True)
    goals = Goals(indent="")
    for key, name in PROCESSES:
        what = (f"the real app's {name} over answers {FIRST_READING} to {answers}, island {mode}, "
                f"within {GOAL_MIB} MiB of answer {FIRST_READING}'s")
        goals.check(what, f"{' '.join(f'{g:.1f}' for g in apart[key])} MiB at most in {RUNS} run(s)",
                    all(g <= GOAL_MIB for g in apart[key]))
    return goals.exit_status()


if __name__ == "__main__":
    sys.exit(main())
