"""e2e-drop.py APP XDRAG_C OUT_DIR: a file dragged up to the real app under Xvfb (run it through
tests/support/with-xvfb) and dropped there reaches the page. A fresh profile unfolds the island
with the provider chooser; xdrag then plays a file manager's drag from below the island's top zone
up into it (its press, outside the island, folds it first), where the app's drop catcher must come
up and take the drop. The page must open the
drop view, log the drop with its one path, play the eat animation and fold the island once it has
handed the file on. A screenshot goes to OUT_DIR when that does not happen."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import stop_tree, throwaway_env  # noqa: E402


def main():
    app, xdrag_c, out = map(os.path.abspath, sys.argv[1:4])
    os.makedirs(out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="corvane-e2e-drop-")
    proc = None
    try:
        env = throwaway_env(home)
        xdrag = os.path.join(home, "xdrag")
        subprocess.run(["gcc", "-O2", "-o", xdrag, xdrag_c, "-lX11", "-lXtst"], check=True)
        dropped = os.path.join(home, "보고서 초안.final.docx")
        with open(dropped, "w") as f:
            f.write("draft")
        uri = "file://" + "".join(c if c.isascii() and (c.isalnum() or c in "/._-~") else
                                  "".join(f"%{b:02X}" for b in c.encode()) for c in dropped)

        log_path = os.path.join(home, "app.log")
        with open(log_path, "wb") as log:
            proc = subprocess.Popen([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                    env=env, cwd=home, start_new_session=True)

        def log_text():
            with open(log_path, "rb") as f:
                return f.read().decode(errors="replace")

        def shot(name):
            subprocess.run(["import", "-window", "root", "-crop", "1000x420+460+0", os.path.join(out, name)],
                           env=env, check=True)

        def wait_log(text, timeout=60.0):
            deadline = time.monotonic() + timeout
            while text not in log_text():
                if proc.poll() is not None or time.monotonic() > deadline:
                    shot("e2e-drop-failed.png")   # what the screen showed instead
                    sys.exit(f"e2e-drop: no '{text}' in the app's log:\n{log_text()}")
                time.sleep(0.05)

        wait_log("페이지 시작")
        wait_log("view hidden → home")   # no provider yet: the island unfolds with the chooser
        time.sleep(1.5)

        dragged = {}
        drag = threading.Thread(target=lambda: dragged.update(
            result=subprocess.run([xdrag, uri], env=env, capture_output=True, text=True, timeout=60)))
        drag.start()
        wait_log(" → drop")             # the press below the island folded it first: an outside click
        wait_log("ui: drag drop (1개) / 보기 drop")
        dropped_at = time.monotonic()
        wait_log("ui: view drop → hidden", timeout=20.0)
        # The paper's flight, the mark's snap and its reopening take about 1.9 s; folding much
        # sooner would mean the drop skipped its animation.
        eaten_in = time.monotonic() - dropped_at
        drag.join()
        result = dragged["result"]
        if result.returncode != 0:
            sys.exit(f"e2e-drop: xdrag failed ({result.returncode}): {result.stderr}\n{log_text()}")
        if eaten_in < 1.0:
            sys.exit(f"e2e-drop: the island folded {eaten_in:.2f} s after the drop, without its animation")
        text = log_text()
        # One drop, one animation: however many roads reported it, the island folded once.
        if text.count("ui: view drop → hidden") != 1:
            sys.exit(f"e2e-drop: the drop view ended more than once:\n{text}")
        print(f"e2e-drop: eaten in {eaten_in:.2f} s", flush=True)
        for line in text.splitlines():
            if "ui: " in line or "drag" in line:
                print("e2e-drop:", line, flush=True)
    finally:
        if proc:
            stop_tree(proc)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
