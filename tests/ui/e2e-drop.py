"""e2e-drop.py APP XDRAG_C OUT_DIR: a file dragged up to the real app under Xvfb (run it through
tests/support/with-xvfb) and dropped there reaches the page. A fresh profile unfolds the island
with the provider chooser; xdrag then plays a file manager's drag from below the island's top zone
up into it (its press, outside the island, folds it first), where the app's drop catcher must come
up and take the drop. The page must open the
drop view, log the drop with its one path, play the eat animation and fold the island once it has
handed the file on. A screenshot goes to OUT_DIR when that does not happen."""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import RealApp  # noqa: E402


def main():
    app_path, xdrag_c, out = map(os.path.abspath, sys.argv[1:4])
    with RealApp(app_path, out, "e2e-drop", {"xdrag": xdrag_c}) as app:
        dropped = os.path.join(app.home, "보고서 초안.final.docx")
        with open(dropped, "w") as f:
            f.write("draft")
        uri = "file://" + "".join(c if c.isascii() and (c.isalnum() or c in "/._-~") else
                                  "".join(f"%{b:02X}" for b in c.encode()) for c in dropped)

        app.launch()
        app.wait_log("페이지 시작")
        app.wait_log("view hidden → home")   # no provider yet: the island unfolds with the chooser
        time.sleep(1.5)

        dragged = {}
        drag = threading.Thread(target=lambda: dragged.update(
            result=subprocess.run([app.tools["xdrag"], uri], env=app.env, capture_output=True, text=True, timeout=60)))
        drag.start()
        app.wait_log(" → drop")             # the press below the island folded it first: an outside click
        app.wait_log("ui: drag drop (1개) / 보기 drop")
        dropped_at = time.monotonic()
        app.wait_log("ui: view drop → hidden", timeout=20.0)
        # The paper's flight, the mark's snap and its reopening take about 1.9 s; folding much
        # sooner would mean the drop skipped its animation.
        eaten_in = time.monotonic() - dropped_at
        drag.join()
        result = dragged["result"]
        if result.returncode != 0:
            app.fail(f"xdrag failed ({result.returncode}): {result.stderr}")
        if eaten_in < 1.0:
            app.fail(f"the island folded {eaten_in:.2f} s after the drop, without its animation")
        text = app.log_text()
        # One drop, one animation: however many roads reported it, the island folded once.
        if text.count("ui: view drop → hidden") != 1:
            app.fail("the drop view ended more than once")
        print(f"e2e-drop: eaten in {eaten_in:.2f} s", flush=True)
        for line in text.splitlines():
            if "ui: " in line or "drag" in line:
                print("e2e-drop:", line, flush=True)


if __name__ == "__main__":
    main()
