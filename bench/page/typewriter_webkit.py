#!/usr/bin/python3
"""Driven by typewriter.sh on an X display: typewriter_webkit.py DIST RUNS [BEFORE_DIST]. The built
page in WebKitGTK, the app's engine, its script run without the JIT as the app runs it, types out
a 200 KB answer and a 2 KB one (answer.js), alternating; prints the same columns as the Chromium
driver."""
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
SIZES = [("2 KB", 2048), ("200 KB", 204_800)]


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


def type_out(url, size):
    """One fresh web view: unfold, ask, the answer in one piece; returns the page's record."""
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
        Gtk.main_quit()

    def start(_):
        # ASCII only through evaluate_javascript: it is given the script's length.
        js(json.dumps(answer + f"\nbenchTypeOut({size}); 1", ensure_ascii=True).join(("eval(", ")")),
           lambda _: poll("JSON.stringify(window.__bench || null)", lambda v: v and v != "null", measured))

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
        for name, size in (SIZES if run % 2 == 0 else SIZES[::-1]):
            for (label, _), server in zip(pages, servers):
                r = type_out(f"http://127.0.0.1:{server.server_address[1]}/", size)
                f = r["frames"]
                gaps = sorted(b - a for a, b in zip(f, f[1:])) or [0]
                rows.setdefault(f"{label} {name}", []).append(
                    (r["ms"], len(f), statistics.median(gaps), gaps[min(len(gaps) - 1, int(0.95 * len(gaps)))], gaps[-1]))
    for s in servers:
        s.shutdown()
    print(f"typewriter: one answer in one piece, WebKitGTK without the JIT, medians of {runs} runs")
    print(f"{'page and answer':<18}{'typing ms':>11}{'frames':>8}{'ms/frame':>10}{'p95':>9}{'longest':>9}")
    per_frame = {}
    for key, values in rows.items():
        m = [statistics.median(v[i] for v in values) for i in range(5)]
        per_frame[key] = m[2]
        print(f"{key:<18}{m[0]:>11.1f}{round(m[1]):>8}{m[2]:>10.1f}{m[3]:>9.1f}{m[4]:>9.1f}")
    for label, _ in pages:
        print(f"{label}: time per frame, 200 KB / 2 KB = {per_frame[f'{label} 200 KB'] / per_frame[f'{label} 2 KB']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
