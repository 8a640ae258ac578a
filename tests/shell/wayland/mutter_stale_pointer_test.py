"""The island on a headless mutter (run under tests/support/with-mutter) after the seat's pointer
device went away while the pointer rested on the reveal strip: XWayland keeps the position it
last had and never tells that the pointer left, and the island must not take that for a pointer
resting there, opening and folding by itself for ever. A reveal needs the pointer to move; once a
pointer moves again, resting on the strip reveals as before, and so does a hand that goes away and
comes back to the very pixel of the last reveal.

usage: mutter_stale_pointer_test.py CORVANE_EXECUTABLE"""

import os
import re
import sys
import time

from checks import (Pointer, app_environment, as_user, check, eventually, finish, last_view, launch_again, log_count,
                    log_text, shared_copy, start_app, stop_app, usable_app)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["MUTTER_TEST_ROOT"]
# Longer than a few rounds of the island folding after the pointer left it (2.4 s each).
QUIET = 12


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    home = os.path.join(ROOT, "home")
    env, _ = app_environment(os.path.join(home, "app"))
    helper = as_user(["/usr/bin/python3", shared_copy(os.path.join(HERE, "mutter_pointer.py"), mode=0o644)])
    helper_env = {"PATH": "/usr/bin:/bin", "HOME": home, "DBUS_SESSION_BUS_ADDRESS": os.environ["MUTTER_TEST_BUS"]}

    app_log = os.path.join(ROOT, "app.log")
    app = start_app(exe, env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: view hidden → home"), 120), "the island opened")
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) == "hidden", 20), "a second launch folded the island")

        # On the strip beside where the capsule will be: the open island does not hold the pointer
        # there, so it folds again after a while, back under the pointer.
        pointer = Pointer(helper, helper_env)
        pointer.move(1110, 300)
        pointer.move(1110, 2)
        # The remote-desktop session ends, and its pointer device with it, the pointer on the strip.
        pointer.close()
        time.sleep(QUIET)
        views = re.findall(r"ui: view \S+ → \S+", log_text(app_log))
        reveals = log_count(app_log, "reveal: hover")
        print(f"in {QUIET} s after the pointer device went: {reveals} reveals; views {views}", flush=True)
        check(reveals <= 1, f"the island opened at most once, for the pointer that came to the strip ({reveals})")
        seen = reveals

        # A new pointer device that moves onto the strip reveals it again.
        pointer = Pointer(helper, helper_env)
        pointer.move(960, 300)
        pointer.move(960, 2)
        check(eventually(lambda: log_count(app_log, "reveal: hover") > seen, 10),
              "a pointer that moves onto the strip reveals the island again")

        # A hand that goes away from the top edge's middle and comes back to that very pixel
        # reveals the island each time: XWayland tells of the pointer leaving and coming back.
        for rounds in range(3):
            pointer.move(960, 600)
            check(eventually(lambda: last_view(app_log) == "hidden", 20), f"the island folded once the pointer went ({rounds + 1})")
            seen = log_count(app_log, "reveal: hover")
            pointer.move(960, 0)
            check(eventually(lambda: log_count(app_log, "reveal: hover") > seen and last_view(app_log) != "hidden", 20),
                  f"coming back to the top edge's middle revealed the island ({rounds + 1})")
        pointer.close()
    finally:
        stop_app(app)
    finish(("app log", app_log))


main()
