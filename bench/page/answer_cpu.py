#!/usr/bin/python3
"""What an answer costs the web process, in the real app and in a bare web view, alternating.
Run it through tests/support/with-xvfb: answer_cpu.py APP FAKE_CLAUDE XPOINT_C [ANSWERS].

The real app answers as app_memory.py has it (a question typed, a read_file call through the tool
server, about 3 KB of Markdown in 20 pieces 20 ms apart), with the island open for one answer and
folded as the question goes for the next. Beside it, a bare web view (WebKitGTK set up as the app
sets it up: the script without the JIT, painted by the CPU) is given the same answer's markup in
the same 20 pieces, appended to a paragraph-styled block. Each answer's cost is the web process's
CPU from the agent's tool call (the first piece, in the bare view) until the process is quiet
again, less what the same time costs the open island at rest (nothing, folded). The question
before it (typed, sent, and folded at once) is measured apart: it is the same with any answer.

Then the rest of an open island: the app and the web process over REST_S seconds with the ask
field focused after an answer. Then two long answers in the real app, each in 20 pieces 50 ms
apart: a 1 MB line without a line break and a 500 KB nested list; from the answer's end (its last
piece) until the web process is quiet again, and from then until a question typed at once
reaches the agent.

With CORVANE_ANSWER_LONG=0 the long answers are left out; with CORVANE_ANSWER_STILL=1 the app runs
as for a user who turned animations off (what the page's motion costs is then left out). Prints the figures and the goal lines;
fails when a goal is missed."""
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
sys.path.insert(0, os.path.join(TOP, "bench", "support"))
sys.path.insert(0, os.path.join(TOP, "ui", "test", "webkit"))
from goal import Goals  # noqa: E402
from app_memory import ToolServer, answer_text, ask_typed, count_ended, still_desktop, PIECES  # noqa: E402
from real_app import ASK, AgentApp  # noqa: E402
from webproc import cpu_ms  # noqa: E402

QUIET_WINDOW_S = 1.0
QUIET_MS = 15          # CPU in a quiet window: the island at rest
REST_S = 60
GOAL_RATIO = 2.0
GOAL_FOLDED_S = 0.1
GOAL_REST_PCT = 1.0
GOAL_LONG_S = 2.0
ASKED_S = 1.5


def quiet(pids, since, rest_ms=0.0, limit_s=60, since_at=None):
    """Waits until the processes used no more than they use at rest (rest_ms a second) and
    QUIET_MS more in a QUIET_WINDOW_S window; returns the CPU they used from `since` (their CPU
    then, at the monotonic time since_at, by default now) to the start of that window beyond
    their rest over the time, and the time taken."""
    start = time.monotonic()
    since_at = start if since_at is None else since_at
    last = sum(cpu_ms(p) for p in pids)
    while time.monotonic() - start < limit_s:
        time.sleep(QUIET_WINDOW_S)
        now = sum(cpu_ms(p) for p in pids)
        if now - last < QUIET_MS + rest_ms * QUIET_WINDOW_S:
            took = time.monotonic() - start - QUIET_WINDOW_S
            return last - since - rest_ms * (time.monotonic() - QUIET_WINDOW_S - since_at), took
        last = now
    return last - since - rest_ms * (time.monotonic() - since_at), limit_s


def rest_rate(pids, seconds=10):
    """What the processes use a second at rest."""
    before = sum(cpu_ms(p) for p in pids)
    time.sleep(seconds)
    return (sum(cpu_ms(p) for p in pids) - before) / seconds


class BareView:
    """A bare web view in a child process (bare_view.py), told over a pipe to append pieces."""

    def __init__(self):
        env = dict(os.environ, JSC_useJIT="false", WEBKIT_SKIA_ENABLE_CPU_RENDERING="1")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "bare_view.py")], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env, text=True)
        self.expect("ready")
        self.web = json.loads(self.expect("web"))

    def expect(self, word):
        line = self.proc.stdout.readline()
        if not line.startswith(word):
            raise RuntimeError(f"the bare view said {line!r}, expected {word}")
        return line[len(word):].strip()

    def answer(self, pieces, gap_ms):
        self.proc.stdin.write(json.dumps({"pieces": pieces, "gap": gap_ms}) + "\n")
        self.proc.stdin.flush()
        self.expect("done")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=20)


def markup_blocks(text):
    """The answer's blocks as the page's renderer draws them (paragraphs with line breaks, bullet
    lists, inline code and strong), for the bare view."""
    def inline(s):
        s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;").replace("'", "&#39;")
        s = re.sub(r"`([^`]+)`", r"<code>\1</code>", s)
        return re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", s)
    blocks, items, lines = [], [], []
    for line in text.split("\n"):
        bullet = re.match(r"^\s*[-•]\s+(.*)$", line)
        if bullet or not line.strip():
            if lines:
                blocks.append("<p>" + "<br>".join(map(inline, lines)) + "</p>")
                lines = []
        if not bullet and items:
            blocks.append("<ul>" + "".join(f"<li>{inline(i)}</li>" for i in items) + "</ul>")
            items = []
        if bullet:
            items.append(bullet.group(1))
        elif line.strip():
            lines.append(line)
    if lines:
        blocks.append("<p>" + "<br>".join(map(inline, lines)) + "</p>")
    if items:
        blocks.append("<ul>" + "".join(f"<li>{inline(i)}</li>" for i in items) + "</ul>")
    return blocks


def bare_pieces(text):
    """The answer's markup in PIECES pieces of about the same number of blocks."""
    blocks = markup_blocks(text)
    per = -(-len(blocks) // PIECES)
    return ["".join(blocks[i:i + per]) for i in range(0, len(blocks), per)]


def long_line(size):
    """A line without a break: sentences with inline code and strong words."""
    text, i = "", 0
    while len(text) < size:
        i += 1
        text += f"문장 {i}는 `value_{i}` 와 **굵은 말** 을 담은 한 줄이에요, the quick brown fox jumps over the lazy dog. "
    return text[:size]


def nested_list(size):
    """A list whose items go ever deeper and come back."""
    text, i = "", 0
    while len(text) < size:
        i += 1
        text += "  " * (i % 40) + f"- 항목 {i}: `value_{i}` 와 **굵게**\n"
    return text[:size]


def replies_for(app, answers, longs):
    replies = []
    for n in range(1, answers + 1):
        text = answer_text(n)
        cut = -(-len(text) // PIECES)
        steps = [{"wait_file": os.path.join(app.home, f"go-{n}")}]
        for i in range(PIECES):
            steps += [{"text": text[i * cut:(i + 1) * cut]}, {"sleep_ms": 20}]
        replies.append(steps + [{"result": text}])
    for k, (_, text) in enumerate(longs):
        cut = -(-len(text) // PIECES)
        steps = [{"wait_file": os.path.join(app.home, f"long-{k}")}]
        for i in range(PIECES):
            steps += [{"text": text[i * cut:(i + 1) * cut]}, {"sleep_ms": 50}]
        replies.append(steps + [{"result": text}])
    return replies


def web_cpu(app):
    return sum(cpu_ms(p) for p in app.web_processes())


def real_answer(app, tools, n, folded, rest_ms):
    """One answer in the real app. Returns the web process's CPU beyond its rest in ms for the
    question (typed and sent, and folded, the fold), for the answer itself (from the agent's tool
    call until the page is quiet again: the working pill or the thinking glow, the tool row, the
    text; folded, until its end) and, folded, for its card and for showing it afterwards. A folded
    island's rest is taken as nothing."""
    web = app.web_processes()
    asked_at, asked_cpu = time.monotonic(), web_cpu(app)
    ask_typed(app, n)
    if folded:
        app.second_launch()
        app.wait_log("섬 표시: working", count=n // 2, timeout=60)
    # The question's flight into the pane and the fold's motion last well under a second.
    time.sleep(ASKED_S)
    since_at, since = time.monotonic(), web_cpu(app)
    asked = since - asked_cpu - rest_ms * (since_at - asked_at)
    tools.read_file()
    with open(os.path.join(app.home, f"go-{n}"), "w"):
        pass
    ended = f"답 끝 ({len(answer_text(n))}자)"
    count = count_ended(app, answer_text(n), n)
    deadline = time.monotonic() + 120
    # Read closely: the answer's card is drawn right after its end is logged.
    while app.log_text().count(ended) < count:
        if time.monotonic() > deadline:
            app.fail(f"no '{ended}' ×{count} in the app's log within 120 s")
        time.sleep(0.02)
    at_end = web_cpu(app)
    used, _ = quiet(web, since, 0.0 if folded else rest_ms, since_at=since_at)
    if folded:
        # The answer until its end, and the card that says it is ready from then on; then the
        # island unfolds on the card, and that drawing is the answer's too.
        card = since + used - at_end
        app.wait_log("섬 표시: answer:", count=n // 2, timeout=60)
        time.sleep(1.2)
        before = sum(cpu_ms(p) for p in web)
        app.unfold()
        shown, _ = quiet(web, before, rest_ms)
        return asked, used - card, card, shown
    return asked, used, 0.0, 0.0


def bare_answer(bare, n):
    since = cpu_ms(bare.web)
    bare.answer(bare_pieces(answer_text(n)), 20)
    used, _ = quiet([bare.web], since)
    return used


def long_answer(app, k, name, text, n, rest_ms):
    """A long answer open; returns the seconds from its end until the web process is quiet, and
    until a question typed then reached the agent."""
    web = app.web_processes()
    read = len(app.questions_read())
    with open(os.path.join(app.home, f"long-{k}"), "w"):
        pass
    app.wait_log(f"답 끝 ({len(text)}자)", count=1, timeout=300)
    ended = time.monotonic()
    app.point(*ASK, "type", f"question {n}")
    app.point(*ASK, "enter")
    _, drawing = quiet(web, 0, rest_ms, limit_s=300)
    typed = None
    app.wait_until("the question typed after the long answer", lambda: len(app.questions_read()) > read, 300)
    typed = time.monotonic() - ended
    return drawing, typed


def rest(app):
    """The app and the web process's CPU over REST_S s, the ask field focused after an answer."""
    web, pid = app.web_processes(), app.proc.pid
    time.sleep(5)
    w0, a0 = sum(cpu_ms(p) for p in web), cpu_ms(pid)
    time.sleep(REST_S)
    return (sum(cpu_ms(p) for p in web) - w0) / REST_S / 10, (cpu_ms(pid) - a0) / REST_S / 10


def main():
    app_path, fake, xpoint = map(os.path.abspath, sys.argv[1:4])
    answers = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    longs = [("a 1 MB line", long_line(1_000_000)), ("a 500 KB nested list", nested_list(500_000))]
    if os.environ.get("CORVANE_ANSWER_LONG") == "0":
        longs = []
    costs = {"open": [], "folded": [], "shown": [], "bare": [], "asked open": [], "asked folded": [], "card": []}
    goals = Goals(indent="")
    bare = BareView()
    with AgentApp(app_path, fake, xpoint, None, "answer-cpu") as app:
        if os.environ.get("CORVANE_ANSWER_STILL"):
            still_desktop(app.home)
        app.start(replies_for(app, answers, longs))
        app.unfold()
        app.ask_until_read("question 1")
        tools = ToolServer(app)
        tools.read_file()
        with open(os.path.join(app.home, "go-1"), "w"):
            pass
        app.wait_log(f"답 끝 ({len(answer_text(1))}자)", timeout=120)
        quiet(app.web_processes(), 0, 100)
        # The open island's rest after an answer, the ask field focused: what an answer's CPU is
        # counted beyond.
        rest_ms = rest_rate(app.web_processes())
        print(f"answer cpu: the web process at rest uses {rest_ms:.1f} ms a second", flush=True)
        for n in range(2, answers + 1):
            folded = n % 2 == 1
            asked, used, card, shown = real_answer(app, tools, n, folded, rest_ms)
            costs["folded" if folded else "open"].append(used)
            costs["asked folded" if folded else "asked open"].append(asked)
            if folded:
                costs["card"].append(card)
                costs["shown"].append(shown)
            costs["bare"].append(bare_answer(bare, n))
            print(f"answer cpu: answer {n}: the app's web process {used:.0f} ms ({'folded' if folded else 'open'}"
                  f"{f', its card {card:.0f} ms, then {shown:.0f} ms to show it' if folded else ''}; "
                  f"its question {asked:.0f} ms before); the bare view {costs['bare'][-1]:.0f} ms", flush=True)
        web_pct, app_pct = rest(app)
        print(f"answer cpu: the open island at rest, the ask field focused: web process {web_pct:.2f} %, "
              f"app {app_pct:.2f} % of a CPU over {REST_S} s", flush=True)
        long_rows = []
        # Each long answer's question goes before it; the one typed after it asks for the next.
        if longs:
            ask_typed(app, answers + 1)
        for k, (name, text) in enumerate(longs):
            drawing, typed = long_answer(app, k, name, text, answers + k + 2, rest_ms)
            long_rows.append((name, drawing, typed))
            print(f"answer cpu: {name} in {PIECES} pieces: drawn {drawing:.1f} s after its last piece; "
                  f"a question typed then reached the agent after {typed:.1f} s", flush=True)
        tools.close()
    bare.close()
    med = {k: statistics.median(v) for k, v in costs.items() if v}
    print(f"answer cpu: a question typed and sent, before its answer: {med['asked open']:.0f} ms, "
          f"and folded at once {med['asked folded']:.0f} ms (medians)", flush=True)
    goals.check(f"an open answer's web-process CPU at most {GOAL_RATIO:g}x the bare view's",
                f"{med['open']:.0f} ms against {med['bare']:.0f} ms (medians), {med['open'] / med['bare']:.2f}x",
                med["open"] <= GOAL_RATIO * med["bare"])
    goals.check(f"a folded answer's web-process CPU until its end, its card aside, at most {GOAL_FOLDED_S:g} s",
                f"{med['folded'] / 1000:.2f} s, the card then {med['card'] / 1000:.2f} s (medians)",
                med["folded"] <= GOAL_FOLDED_S * 1000)
    goals.check(f"a folded answer shown, all told, at most {GOAL_RATIO:g}x the bare view's",
                f"{(med['folded'] + med['card'] + med['shown']):.0f} ms against {med['bare']:.0f} ms (medians)",
                med["folded"] + med["card"] + med["shown"] <= GOAL_RATIO * med["bare"])
    goals.check(f"the open island at rest, app and web process together, under {GOAL_REST_PCT:g} % of a CPU",
                f"{web_pct + app_pct:.2f} %", web_pct + app_pct < GOAL_REST_PCT)
    for name, drawing, typed in long_rows:
        goals.check(f"{name} drawn within {GOAL_LONG_S:g} s of its last piece, and keys typed then reach the agent "
                    f"within {GOAL_LONG_S:g} s", f"{drawing:.1f} s and {typed:.1f} s",
                    drawing <= GOAL_LONG_S and typed <= GOAL_LONG_S)
    return goals.exit_status()


if __name__ == "__main__":
    sys.exit(main())
