"""The island on a headless weston (run under tests/support/with-weston), which offers no layer
shell, so the island is an X window through XWayland. weston's window manager places a window
where it is when mapped and takes no move the window asks for afterwards: the island still opens
at the top centre, and folds there.

usage: weston_island_test.py CORVANE_EXECUTABLE"""

import os
import sys

from checks import (ROOT, app_environment, check, eventually, finish, island_box, last_view, launch_again, log_count,
                    start_app, stop_app, usable_app)

W = 1920


def at_top_centre(box):
    return box is not None and box[1] == 0 and abs(box[0] + box[2] / 2 - W / 2) <= 2


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    env, _ = app_environment(os.path.join(ROOT, "home", "app"))
    x_env = {k: env[k] for k in ("PATH", "HOME", "DISPLAY")}
    app_log = os.path.join(ROOT, "app.log")
    app = start_app(exe, env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: view hidden → home"), 120), "the island opened")
        check(log_count(app_log, "화면 세션: XWayland") == 1, "the XWayland path was chosen")
        welcome = eventually(lambda: (lambda b: b if at_top_centre(b) and b[3] > 100 else None)(island_box(x_env)), 30)
        print("welcome panel window:", island_box(x_env), flush=True)
        check(welcome is not None, f"the welcome panel opened at the top centre ({island_box(x_env)})")
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) == "hidden", 30), "a second launch folded the island")
        folded = eventually(lambda: (lambda b: b if at_top_centre(b) and b[3] <= 20 else None)(island_box(x_env)), 30)
        print("folded island window:", island_box(x_env), flush=True)
        check(folded is not None, f"the folded island lies at the top centre ({island_box(x_env)})")
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 30), "a second launch opened it again")
        opened = eventually(lambda: (lambda b: b if at_top_centre(b) and b[3] > 20 else None)(island_box(x_env)), 30)
        print("open island window:", island_box(x_env), flush=True)
        check(opened is not None, f"the open island hangs from the top centre ({island_box(x_env)})")
    finally:
        stop_app(app)
    finish(("app log", app_log), ("weston's log", os.path.join(ROOT, "weston.log")))


main()
