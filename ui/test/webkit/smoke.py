#!/usr/bin/python3
"""Runs the built page in WebKitGTK, the engine of the real app, with the same fake bridge as the
Chromium suite: start-up to the capsule, a toggle to the unfolded island, a question whose answer
streams in with a tool step, no script errors, nothing of the typed question left to undo.
Needs an X display (tests/support/with-xvfb). Usage: smoke.py DIST_DIR [SCREENSHOT_DIR]"""
import functools
import http.server
import json
import os
import pathlib
import sys
import threading

import cairo  # noqa: F401 (lets GObject hand snapshots over as cairo surfaces)
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
DIST = pathlib.Path(sys.argv[1]).resolve()
SHOTS = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve():
    handler = functools.partial(QuietHandler, directory=str(DIST))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def bridge_script(theme):
    # The Chromium suite's fake bridge, made a plain script that installs itself at document start.
    text = (HERE.parent / "browser" / "fake-bridge.js").read_text(encoding="utf-8")
    text = text.replace("export function fakeBridge", "function fakeBridge")
    errors = "window.__errors = []; addEventListener('error', (e) => window.__errors.push(String(e.message)));"
    settings = f"localStorage.setItem('corvane.theme', {json.dumps(theme)});"
    return errors + settings + text + "\nfakeBridge({});"


ANSWER_STRONG = "3월부터 오르다가"
# A question sent from the compose bar, then the agent's events as the host would emit them. The
# script is handed over in ASCII (json escapes): WebKit's evaluate_javascript is given its length.
ASK_EVENTS = [
    {"t": "tool_start", "id": "c1", "label": "화면 보는 중", "code": "capture_screen()"},
    {"t": "captured"},
    {"t": "tool_end", "id": "c1", "ok": True},
    *({"t": "text", "delta": d} for d in (f"**{ANSWER_STRONG}**", " 7월에 한 번 꺾였어요.\n\n", "- 3월 41 → 7월 68\n", "- 지금 `63`")),
    {"t": "usage", "status": {"kind": "plan", "pct": 64}},
    {"t": "done"},
]
# Typed as the engine types keys, so the box's undo steps are made as a user's typing makes them.
ASK_SCRIPT = f"""
const ask = document.getElementById('ask');
ask.focus();
document.execCommand('insertText', false, {json.dumps("이 그래프 흐름 어때?")});
window.__typedUndoable = document.queryCommandEnabled('undo');
document.getElementById('sendBtn').click();
for (const e of {json.dumps(ASK_EVENTS)}) window.__fake.emit('corvane://agent', e);
1
"""


class Smoke:
    def __init__(self, url, theme):
        self.theme = theme
        self.failures = []
        self.step = 0
        self.ticks = 0
        self.last_answer = None
        manager = WebKit2.UserContentManager()
        manager.add_script(WebKit2.UserScript(
            bridge_script(theme), WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView.new_with_user_content_manager(manager)
        self.view.set_background_color(Gdk.RGBA(red=0, green=0, blue=0, alpha=0))
        self.window = Gtk.Window()
        self.window.set_default_size(1180, 520)
        self.window.add(self.view)
        self.window.show_all()
        self.view.load_uri(url)
        GLib.timeout_add(100, self.poll)
        # A loaded machine can take most of a minute to start the web process.
        self.deadline = GLib.timeout_add_seconds(120, self.give_up)

    def give_up(self):
        self.deadline = None
        shown = f" (the streamed answer shows {self.last_answer!r})" if self.step == 4 else ""
        self.failures.append(f"{self.theme}: timed out at step {self.step}{shown}")
        Gtk.main_quit()
        return False

    def close(self):
        if self.deadline is not None:
            GLib.source_remove(self.deadline)
        self.window.destroy()

    def js(self, script, then):
        def done(view, result):
            try:
                value = view.evaluate_javascript_finish(result)
                then(json.loads(value.to_json(0)) if value else None)
            except GLib.Error as e:
                self.failures.append(f"script failed: {e.message}")
                Gtk.main_quit()
        self.view.evaluate_javascript(script, -1, None, None, None, done)

    def shot(self, name, then):
        if not SHOTS:
            return then()

        def done(view, result):
            surface = view.get_snapshot_finish(result)
            SHOTS.mkdir(parents=True, exist_ok=True)
            surface.write_to_png(str(SHOTS / f"webkit-{name}-{self.theme}.png"))
            then()
        self.view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.TRANSPARENT_BACKGROUND, None, done)

    def poll(self):
        probe = ("JSON.stringify({view: document.body && document.body.dataset.view, errors: window.__errors || [],"
                 " calls: (window.__fake ? window.__fake.calls.map((c) => c.cmd) : [])})")
        self.js(probe, self.check)
        return False

    def check(self, state):
        state = json.loads(state)
        if state["errors"]:
            self.failures.append("script errors: " + "; ".join(state["errors"]))
            return Gtk.main_quit()
        if self.step == 0 and state.get("view") == "capsule":
            for cmd in ("log_ui", "set_lang", "set_shown", "set_hit_rect", "get_shortcut"):
                if cmd not in state["calls"]:
                    self.failures.append(f"no {cmd} at start-up")
            self.step = 1
            return GLib.timeout_add(700, lambda: self.shot("capsule", self.toggle) and False)
        if self.step == 2 and state.get("view") == "home":
            self.step = 3
            return GLib.timeout_add(900, lambda: self.shot("home", self.ask) and False)
        GLib.timeout_add(100, self.poll)

    def ask(self):
        self.step = 4
        self.js(ASK_SCRIPT, lambda _: GLib.timeout_add(100, self.read_answer) and None)

    def read_answer(self):
        """Reads the answer until it shows whole; the deadline reports what it showed last."""
        def check(answer):
            if answer != ANSWER_STRONG:
                self.last_answer = answer
                GLib.timeout_add(100, self.read_answer)
                return
            self.shot("chat", self.read_undo)
        self.js("(document.querySelector('#chatPane .turn:last-child .a strong') || {}).textContent || ''", check)
        return False

    def read_undo(self):
        """WebKitGTK keeps what is typed for undo as long as the page lives, unless the page drops
        it: a sent question's typing must not stay behind."""
        def check(undo):
            if undo != [True, False]:
                self.failures.append(f"{self.theme}: undo of the typed question before and after sending: "
                                     f"expected [True, False], saw {undo}")
            Gtk.main_quit()
        self.js("[window.__typedUndoable, document.queryCommandEnabled('undo')]", check)

    def toggle(self):
        self.step = 2
        self.js("window.__fake.emit('corvane://toggle'); 1", lambda _: GLib.timeout_add(100, self.poll))


def main():
    if not (DIST / "index.html").is_file():
        print(f"no built page in {DIST}: run npm run build in ui/ first", file=sys.stderr)
        return 1
    server = serve()
    failures = []
    for theme in ("dark", "paper"):
        smoke = Smoke(f"http://127.0.0.1:{server.server_address[1]}/", theme)
        Gtk.main()
        failures += smoke.failures
        smoke.close()
    server.shutdown()
    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    print("page runs in WebKitGTK", WebKit2.get_major_version(), WebKit2.get_minor_version(), WebKit2.get_micro_version())
    return 0


if __name__ == "__main__":
    os.environ.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")
    sys.exit(main())
