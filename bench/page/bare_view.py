#!/usr/bin/python3
"""The bare web view answer_cpu.py measures the app beside: WebKitGTK set up as the app sets it up
(the script without the JIT, painted by the CPU; the parent sets the environment), showing a page
with one block styled as the app's answer. Reads lines of JSON from stdin, {"pieces": [markup…],
"gap": ms, "into": bool}, appends each piece to the block `gap` ms apart (with "into", each piece
after the first to the last element the first made), and answers "done" once the page has
drawn a frame after the last one. Says "ready" once loaded, then "web" and its web process's pid."""
import json
import os
import sys
import threading

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

PAGE = """<!doctype html><html><head><meta charset="utf-8"><style>
body { margin: 0; background: #1a1714; color: #f2eee6; font: 14px sans-serif; }
.a { width: 520px; padding: 12px; line-height: 1.6; }
.a p { margin: 0 0 8px; } .a ul { margin: 2px 0 8px; padding-left: 18px; } .a li + li { margin-top: 2px; }
.a code { font-family: monospace; font-size: 12.5px; padding: 1px 5px; border-radius: 5px; background: #ffffff14; }
</style></head><body><div class="a" id="a"></div></body></html>"""

# Appends the pieces and reports when a frame has been drawn after the last.
SCRIPT = """
(function (pieces, gap, into) {
  const a = document.getElementById("a");
  a.replaceChildren();
  let i = 0;
  const next = () => {
    (into && i > 0 ? a.lastElementChild : a).insertAdjacentHTML("beforeend", pieces[i++]);
    if (i < pieces.length) setTimeout(next, gap);
    else requestAnimationFrame(() => requestAnimationFrame(() => { window.__done = true; }));
  };
  window.__done = false;
  next();
  return 1;
})"""


def web_pid():
    me = str(os.getpid())
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if stat[stat.index("(") + 1:stat.rindex(")")].startswith("WebKitWebProces") and \
                stat[stat.rindex(")") + 2:].split()[1] == me:
            return int(pid)
    return None


def main():
    window = Gtk.Window()
    window.set_default_size(560, 520)
    settings = WebKit2.Settings()
    settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.ON_DEMAND)
    view = WebKit2.WebView.new_with_settings(settings)
    window.add(view)
    window.show_all()

    def say(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def poll_done():
        def got(v, res):
            value = v.evaluate_javascript_finish(res)
            if value and value.to_boolean():
                say("done")
            else:
                GLib.timeout_add(50, lambda: poll_done() and False)
        view.evaluate_javascript("window.__done === true", -1, None, None, None, got)

    def reader():
        for line in sys.stdin:
            GLib.idle_add(run, json.loads(line))
        GLib.idle_add(Gtk.main_quit)

    def run(order):
        script = SCRIPT + f"({json.dumps(order['pieces'], ensure_ascii=True)}, {int(order['gap'])}, {json.dumps(bool(order.get('into')))})"
        view.evaluate_javascript(script, -1, None, None, None, lambda v, res: (v.evaluate_javascript_finish(res), poll_done()))
        return False

    def loaded(v, event):
        if event == WebKit2.LoadEvent.FINISHED:
            say("ready")
            say(f"web {web_pid()}")
            threading.Thread(target=reader, daemon=True).start()

    view.connect("load-changed", loaded)
    view.load_html(PAGE, "http://localhost/")
    Gtk.main()


if __name__ == "__main__":
    main()
