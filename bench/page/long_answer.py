#!/usr/bin/python3
"""Two long answers in the real app under Xvfb, each beside a bare web view given the same pieces,
alternating, RUNS times (run it through tests/support/with-xvfb): long_answer.py APP FAKE_CLAUDE
XPOINT_C [RUNS].

The answers: a 1 MB line without a line break (sentences with inline code and strong words) and a
500 KB list whose items go ever deeper and come back, each in 20 pieces 50 ms apart, to an open
island. For the app: the seconds from keys typed into the ask field while the answer streams in
until the page has them; from the answer's last piece until its web process is quiet again, and
until the question, sent then, reaches the agent. For the
bare view (WebKitGTK set up as the app sets it up, bare_view.py): the same pieces appended to one
paragraph or one list as they come, the seconds from the last piece until a frame has been drawn
after it. Prints the medians and the goal lines; fails when a goal is missed."""
import html
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
sys.path.insert(0, os.path.join(TOP, "bench", "support"))
from goal import Goals  # noqa: E402
from answer_cpu import BareView, long_line, nested_list, quiet, rest_rate  # noqa: E402
from app_memory import PIECES  # noqa: E402
from real_app import ASK, AgentApp  # noqa: E402

GAP_MS = 50
# Keys are typed this long after the answer's first piece was let go, while its pieces come in.
STREAMING_S = 0.5
HELD = "질문 보류"
GOAL_S = 2.0
GOAL_KEYS_S = 1.0
ANSWERS = [("a 1 MB line", long_line(1_000_000)), ("a 500 KB nested list", nested_list(500_000))]


def pieces_of(text):
    cut = -(-len(text) // PIECES)
    return [text[i * cut:(i + 1) * cut] for i in range(PIECES)]


def bare_pieces(text):
    """The same pieces as markup a bare page appends as they come: a line's text into one
    paragraph, a list's whole lines into one list."""
    pieces = pieces_of(text)
    if "\n" not in text:
        return [f"<p>{html.escape(pieces[0])}</p>"] + [html.escape(p) for p in pieces[1:]]
    lines, out, carried = [], [], ""
    for piece in pieces:
        carried += piece
        whole, _, carried = carried.rpartition("\n")
        lines.append("".join(f"<li>{html.escape(line.lstrip()[2:])}</li>" for line in whole.split("\n") if line))
    lines[-1] += f"<li>{html.escape(carried.lstrip()[2:])}</li>" if carried else ""
    return [f"<ul>{lines[0]}</ul>"] + lines[1:]


def bare_answer(bare, text):
    """Seconds from the bare view's last piece until a frame was drawn after it."""
    start = time.monotonic()
    bare.proc.stdin.write(json.dumps({"pieces": bare_pieces(text), "gap": GAP_MS, "into": True}) + "\n")
    bare.proc.stdin.flush()
    bare.expect("done")
    return time.monotonic() - start - (PIECES - 1) * GAP_MS / 1000


def replies_for(app, runs):
    replies = []
    for n in range(runs * len(ANSWERS)):
        steps = [{"wait_file": os.path.join(app.home, f"long-{n}")}]
        for piece in pieces_of(ANSWERS[n % len(ANSWERS)][1]):
            steps += [{"text": piece}, {"sleep_ms": GAP_MS}]
        replies.append(steps + [{"result": "ok"}])
    return replies


def app_answer(app, n, text, rest_ms):
    """The app's long answer n, with a question typed while it streams in (keys sent to the ask
    field, then Enter): seconds until the page acted on them (it holds a question back while an
    answer runs and says so in its log, or sends it once the answer has ended); from the answer's
    end until that question, sent then (a second Enter if it was held), reached the agent (it asks
    for the next answer), and until the web process is quiet."""
    web = app.web_processes()
    read, held = len(app.questions_read()), app.log_text().count(HELD)
    end = f"답 끝 ({len(text)}자)"
    ends = app.log_text().count(end)
    with open(os.path.join(app.home, f"long-{n}"), "w"):
        pass
    time.sleep(STREAMING_S)
    typing = time.monotonic()
    app.point(*ASK, "type", f"question {n + 2}")
    app.point(*ASK, "enter")
    seen = {}
    deadline = time.monotonic() + 600
    while "read" not in seen or "end" not in seen:
        now, log = time.monotonic(), app.log_text()
        if "held" not in seen and log.count(HELD) > held:
            seen["held"] = now
        if "end" not in seen and log.count(end) > ends:
            seen["end"] = now
            if "held" in seen:
                app.point(*ASK, "enter")
        if "read" not in seen and len(app.questions_read()) > read:
            seen["read"] = now
        if now > deadline:
            app.fail(f"no end of the long answer and question after it within 600 s (seen: {sorted(seen)})")
        time.sleep(0.05)
    keys = seen.get("held", seen["read"]) - typing
    typed = max(0.0, seen["read"] - seen["end"])
    # The drawing ends no sooner than the question is in.
    _, drawing = quiet(web, 0, rest_ms, limit_s=600)
    return keys, typed + drawing, typed


def main():
    app_path, fake, xpoint = map(os.path.abspath, sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    rows = {name: {"keys": [], "drawn": [], "typed": [], "bare": []} for name, _ in ANSWERS}
    bare = BareView()
    with AgentApp(app_path, fake, xpoint, None, "long-answer") as app:
        app.start(replies_for(app, runs))
        app.unfold()
        app.ask_until_read("question 1")
        rest_ms = rest_rate(app.web_processes())
        for n in range(runs * len(ANSWERS)):
            name, text = ANSWERS[n % len(ANSWERS)]
            keys, drawn, typed = app_answer(app, n, text, rest_ms)
            rows[name]["keys"].append(keys)
            rows[name]["drawn"].append(drawn)
            rows[name]["typed"].append(typed)
            rows[name]["bare"].append(bare_answer(bare, text))
            print(f"long answer: {name}: in the app, keys typed while it streamed in acted on after {keys:.1f} s; drawn "
                  f"{drawn:.1f} s after its last piece, the question sent then reached the agent after {typed:.1f} s; "
                  f"the bare view drawn {rows[name]['bare'][-1]:.1f} s after its last piece", flush=True)
    bare.close()
    goals = Goals(indent="")
    for name, row in rows.items():
        keys, drawn, typed, plain = (statistics.median(row[k]) for k in ("keys", "drawn", "typed", "bare"))
        goals.check(f"{name}: keys typed while it streams in are acted on within {GOAL_KEYS_S:g} s (median)",
                    f"{keys:.1f} s", keys <= GOAL_KEYS_S)
        goals.check(f"{name} drawn within {GOAL_S:g} s of its last piece, and a question sent then reaches the agent "
                    f"within {GOAL_S:g} s (medians; the bare view drawn in {plain:.1f} s)", f"{drawn:.1f} s and {typed:.1f} s",
                    drawn <= GOAL_S and typed <= GOAL_S)
    return goals.exit_status()


if __name__ == "__main__":
    sys.exit(main())
