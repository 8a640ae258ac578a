"""The capture on a headless sway with two outputs side by side (run under tests/support/with-sway
with SWAY_TEST_OUTPUTS=2): a Wayland client cannot ask where the pointer is, so the grab takes the
output the compositor put the island on, the one the user works on, and not the first output.

A green Wayland window fills the second output, which has the focus; the first output is an
empty workspace. The shell's window harness opens its island there and grabs the screen the way
the capture tool does.

usage: sway_outputs_test.py ISLAND_HARNESS"""

import os
import shutil
import subprocess
import sys

from checks import as_user, check, eventually, finish, log_count, shared_copy
from sway_island_test import HERE, ROOT, UID, W, WAYLAND_COLOUR, read_ppm, session_env, sway


def output_shot(name):
    path = os.path.join(ROOT, "home", f"{name}.png")
    subprocess.run(as_user(["grim", "-o", name, path]), env=session_env(), check=True)
    return subprocess.run(["convert", path, "rgb:-"], capture_output=True, check=True).stdout


def main():
    home = os.path.join(ROOT, "home")
    check([o["name"] for o in sway("-t", "get_outputs")] == ["HEADLESS-1", "HEADLESS-2"], "sway has two outputs")
    sway("focus", "output", "HEADLESS-2")
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    clicks = os.path.join(home, "wayland.log")
    target = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-wayland", "#00ff00", clicks]),
                              env=session_env(GDK_BACKEND="wayland"))

    harness = shared_copy(sys.argv[1], "island_harness")
    harness_home = os.path.join(home, "harness")
    os.makedirs(harness_home)
    shutil.chown(harness_home, int(UID), int(UID))
    shot = os.path.join(harness_home, "grab.ppm")
    log_path = os.path.join(ROOT, "harness.log")
    proc = None
    try:
        check(eventually(lambda: os.path.exists(clicks) and log_count(clicks, "ready"), 90), "the Wayland window opened")
        at = lambda raw, x, y: tuple(raw[(y * W + x) * 3:(y * W + x) * 3 + 3])
        check(eventually(lambda: at(output_shot("HEADLESS-2"), 960, 540) == WAYLAND_COLOUR, 30, 0.5),
              "the window fills the second output")
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(as_user(["dbus-run-session", "--", harness]), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=log,
                                    env=session_env(HOME=harness_home, CORVANE_HARNESS_GRAB=shot),
                                    start_new_session=True)
        dark = (0x11, 0x11, 0x11)
        # The harness island sits at x 370..1550 of its output; its page's box covers its first 200 x 100.
        check(eventually(lambda: at(output_shot("HEADLESS-2"), 470, 50) == dark, 60, 0.5),
              "the island opened on the focused output")
        check(at(output_shot("HEADLESS-1"), 960, 540) != WAYLAND_COLOUR, "the first output shows no window")
        with open(shot + ".go", "w"):
            pass
        check(eventually(lambda: log_count(log_path, "harness: grabbed"), 20), "the harness grabbed the screen")
        if os.path.exists(shot):
            picture = read_ppm(shot)
            check(len(picture) == W * 1080 * 3, "the capture is one whole output")
            check(at(picture, 960, 540) == WAYLAND_COLOUR, "the capture is of the island's output")
            check(at(picture, 470, 50) == WAYLAND_COLOUR, "the capture leaves the island out")
    finally:
        if proc:
            os.killpg(proc.pid, 15)
            proc.wait(timeout=30)
        target.terminate()
        target.wait(timeout=30)
    finish(("harness log", log_path))


if __name__ == "__main__":
    main()
