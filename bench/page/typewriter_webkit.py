#!/usr/bin/python3
"""Driven by typewriter.sh on an X display: typewriter_webkit.py DIST RUNS [BEFORE_DIST]. The built
page in WebKitGTK, the app's engine, its script run without the JIT as the app runs it, types out
answers (answer.js), alternating: 2 KB and 200 KB arriving in one piece, 20 KB and 200 KB
arriving in 20 pieces over a second, as a real answer streams in, and 2 KB more of an answer whose
first 2 KB or first 200 KB are already on screen. Prints per page and answer the medians of the time from the
last piece to the last character on screen and to the whole answer on the page (a long answer's
end is typed first and what it leapt over filled in above afterwards), the frames drawn until
then, the time per frame and the web process's CPU time per frame, then the goal lines, and fails when one is missed: every answer's
end on screen within GOAL_TAIL_MS of its last piece, and a frame typing the 2 KB after 200 KB
costing the web process at most GOAL_FRAME_RATIO times one typing the same 2 KB after 2 KB, so
that what is already shown adds nothing to a frame. The 200 KB / 2 KB ratio is printed too: it shows
what a frame adds (a 200 KB answer typed out in the same second puts a hundred times more on screen
each frame), not what it carries."""
import functools
import http.server
import json
import os
import pathlib
import statistics
import sys
import threading

os.environ["JSC_useJIT"] = "false"
os.environ.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
sys.path.insert(0, str(TOP / "ui/test/webkit"))
sys.path.insert(0, str(TOP / "bench/support"))
from goal import Goals  # noqa: E402
from webproc import cpu_ms, web_processes  # noqa: E402

# name, characters, pieces, milliseconds between pieces, characters already on screen
SIZES = [("2 KB", 2048, 1, 0, 0), ("200 KB", 204_800, 1, 0, 0), ("20 KB in 1 s", 20_480, 20, 50, 0),
         ("200 KB in 1 s", 204_800, 20, 50, 0), ("2 KB after 2 KB", 2048, 1, 0, 2048),
         ("2 KB after 200 KB", 2048, 1, 0, 204_800)]
GOAL_TAIL_MS = 1000
GOAL_FRAME_RATIO = 1.5


def web_process_cpu_ms():
    """CPU time of this process's web processes (user and system), in ms."""
    return sum(cpu_ms(pid) for pid in web_processes())


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(root)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def bridge_script():
    text = (TOP / "ui/test/browser/fake-bridge.js").read_text(encoding="utf-8")
    text = text.replace("export function fakeBridge", "function fakeBridge")
    return text + "\nfakeBridge({});"


def type_out(url, size, pieces=1, gap_ms=0, before=0):
    """One fresh web view: unfold, ask, `before` characters of the answer typed out unmeasured,
    then the answer (or its rest) in its pieces; returns the page's record with the web process's
    CPU time while it typed."""
    manager = WebKit2.UserContentManager()
    manager.add_script(WebKit2.UserScript(bridge_script(), WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                          WebKit2.UserScriptInjectionTime.START, None, None))
    view = WebKit2.WebView.new_with_user_content_manager(manager)
    window = Gtk.Window()
    window.set_default_size(1180, 520)
    window.add(view)
    window.show_all()
    result = {}
    answer = (HERE / "answer.js").read_text(encoding="utf-8")

    def js(script, then):
        def done(v, res):
            value = v.evaluate_javascript_finish(res)
            then(json.loads(value.to_json(0)) if value else None)
        view.evaluate_javascript(script, -1, None, None, None, done)

    def poll(probe, ready, then):
        def check(value):
            if ready(value):
                then(value)
            else:
                GLib.timeout_add(200, lambda: poll(probe, ready, then) and False)
        js(probe, check)

    def measured(value):
        result.update(json.loads(value))
        result["cpu"] = web_process_cpu_ms() - cpu_at_start
        Gtk.main_quit()

    cpu_at_start = 0.0

    def measure(_):
        nonlocal cpu_at_start
        cpu_at_start = web_process_cpu_ms()
        js(f"benchTypeOut({size}, {pieces}, {gap_ms}); 1",
           lambda _: poll("JSON.stringify(window.__bench || null)", lambda v: v and v != "null", measured))

    def start(_):
        # ASCII only through evaluate_javascript: it is given the script's length.
        js(json.dumps(answer + f"\nbenchAsk({before}); 1", ensure_ascii=True).join(("eval(", ")")),
           lambda _: poll("String(window.__benchReady === true)", lambda v: v == "true", measure))

    def home(_):
        poll("document.body.dataset.view", lambda v: v == "home", start)

    def loaded(_):
        js("window.__fake.emit('corvane://hover', true); window.__fake.emit('corvane://toggle'); 1", home)

    view.load_uri(url)
    poll("String(Boolean(window.__fake && window.__fake.calls.some((c) => c.cmd === 'get_shortcut')))",
         lambda v: v == "true", loaded)
    Gtk.main()
    window.destroy()
    return result


def main():
    dist, runs = pathlib.Path(sys.argv[1]), int(sys.argv[2])
    pages = [("now", dist)] + ([("before", pathlib.Path(sys.argv[3]))] if len(sys.argv) > 3 else [])
    servers = [serve(root) for _, root in pages]
    rows = {}
    for run in range(runs):
        for name, size, pieces, gap_ms, before in (SIZES if run % 2 == 0 else SIZES[::-1]):
            for (label, _), server in zip(pages, servers):
                r = type_out(f"http://127.0.0.1:{server.server_address[1]}/", size, pieces, gap_ms, before)
                f = r["frames"]
                gaps = sorted(b - a for a, b in zip(f, f[1:])) or [0]
                rows.setdefault(f"{label} {name}", []).append(
                    (r["tail"], len(f), statistics.median(gaps), gaps[min(len(gaps) - 1, int(0.95 * len(gaps)))], gaps[-1],
                     r["cpu"] / max(1, len(f)), r.get("filled", r["tail"])))
    for s in servers:
        s.shutdown()
    print(f"typewriter: answers in one piece and streamed, WebKitGTK without the JIT, medians of {runs} runs")
    print(f"{'page and answer':<28}{'end after last piece ms':>24}{'all in ms':>10}{'frames':>8}{'ms/frame':>10}{'p95':>9}"
          f"{'longest':>9}{'web CPU ms/frame':>18}")
    tails, cpu = {}, {}
    for key, values in rows.items():
        m = [statistics.median(v[i] for v in values) for i in range(7)]
        tails[key], cpu[key] = m[0], m[5]
        print(f"{key:<28}{m[0]:>24.1f}{m[6]:>10.1f}{round(m[1]):>8}{m[2]:>10.1f}{m[3]:>9.1f}{m[4]:>9.1f}{m[5]:>18.1f}")
    def ratio_of(label, name, to):
        return cpu[f"{label} {name}"] / max(0.1, cpu[f"{label} {to}"])
    for label, _ in pages:
        print(f"{label}: web CPU per frame, 2 KB after 200 KB / 2 KB after 2 KB = "
              f"{ratio_of(label, '2 KB after 200 KB', '2 KB after 2 KB'):.2f}; "
              f"200 KB / 2 KB = {ratio_of(label, '200 KB', '2 KB'):.2f}")
    # The goals hold for the page being measured; an earlier page is shown for comparison only.
    slowest = max(v for k, v in tails.items() if k.startswith("now "))
    ratio = ratio_of("now", "2 KB after 200 KB", "2 KB after 2 KB")
    goals = Goals(indent="")
    goals.check(f"every answer's end on screen within {GOAL_TAIL_MS} ms of its last piece", f"slowest {slowest:.0f} ms",
                slowest <= GOAL_TAIL_MS)
    goals.check(f"a frame typing 2 KB after 200 KB on screen costs at most {GOAL_FRAME_RATIO} times one typing 2 KB "
                f"after 2 KB", f"{ratio:.2f}", ratio <= GOAL_FRAME_RATIO)
    return goals.exit_status()


if __name__ == "__main__":
    sys.exit(main())
