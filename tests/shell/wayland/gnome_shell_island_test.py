"""The island under a real GNOME Shell (run under tests/support/with-gnome-shell), with its top bar
and workspaces, over a maximised native Wayland window, as a user meets it there: the folded
island lies over the top bar at the screen's top edge, where it is seen and resting the pointer
reveals it, on every workspace; the open island hangs from the bar and stays open while the
pointer rests on the edge above it; a click on it gives it the keyboard, and once it folds what
the user types goes to the window they worked in, with no click on it first. The pointer and the keyboard are
mutter's own, driven through its remote-desktop D-Bus interface.

usage: gnome_shell_island_test.py CORVANE_EXECUTABLE"""

import os
import shutil
import subprocess
import sys

from checks import (Pointer, app_environment, as_user, check, eventually, finish, island_box, last_view,
                    launch_again, log_count, shared_copy, start_app, stop_app, usable_app, x_property)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["MUTTER_TEST_ROOT"]
W = 1920
ESCAPE, SUPER, PAGE_DOWN, PAGE_UP = 0xff1b, 0xffeb, 0xff56, 0xff55


def shell_env(home):
    return {"PATH": "/usr/bin:/bin", "HOME": home, "DBUS_SESSION_BUS_ADDRESS": os.environ["MUTTER_TEST_BUS"]}


def overview_active(env):
    out = subprocess.run(as_user(["gdbus", "call", "--session", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m",
                                  "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive"]),
                         env=env, capture_output=True, text=True)
    return "true" in out.stdout if out.returncode == 0 else None


def leave_overview(env):
    """GNOME Shell starts in its overview, as after a login; a user leaves it first. Its hot corner
    would bring it back when the pointer helper starts in the top-left corner."""
    subprocess.run(as_user(["gsettings", "set", "org.gnome.desktop.interface", "enable-hot-corners", "false"]),
                   env=env, check=True)
    subprocess.run(as_user(["gdbus", "call", "--session", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m",
                            "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive", "<false>"]),
                   env=env, capture_output=True)
    return eventually(lambda: overview_active(env) is False, 60)


# GNOME Shell takes a picture of the screen through its D-Bus interface for a few callers only,
# gnome-screenshot among them: the helper takes that name on the shell's private bus first.
SCREENSHOT = """
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), GLib.VariantType("(u)"), 0, 10000, None)
bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot", "Screenshot",
              GLib.Variant("(bbs)", (False, False, sys.argv[1])), GLib.VariantType("(bs)"), 0, 10000, None)
"""


def screen_pixels(env, x, y, width):
    """One row of the screen as GNOME Shell draws it: width pixels from (x, y), as RGB tuples."""
    path = os.path.join(ROOT, "home", "screen.png")
    if subprocess.run(as_user(["/usr/bin/python3", "-c", SCREENSHOT, path]), env=env, capture_output=True).returncode:
        return []
    raw = subprocess.run(["convert", path, "-crop", f"{width}x1+{x}+{y}", "rgb:-"], capture_output=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def shows_island_at(env, x, y):
    """Whether the screen shows something other than the green Wayland window around (x, y):
    the island, there to be clicked."""
    pixels = screen_pixels(env, x - 10, y, 21)
    return len(pixels) == 21 and all(p != (0, 255, 0) for p in pixels)


def shows_capsule_over_bar(env):
    """Whether the folded island's handle (a short bar across rows 5 to 8 at the centre) is drawn
    over the top bar: row 6 at the centre differs from the top bar's own colour at its left end."""
    bar = screen_pixels(env, 300, 6, 1)
    centre = screen_pixels(env, 950, 6, 21)
    return len(bar) == 1 and len(centre) == 21 and all(p != bar[0] for p in centre)


def keep_screen(home, name):
    """Keeps the last screenshot under name in CORVANE_TEST_SHOTS, where one is named, to be
    looked at."""
    if os.environ.get("CORVANE_TEST_SHOTS"):
        shutil.copy(os.path.join(home, "screen.png"), os.path.join(os.environ["CORVANE_TEST_SHOTS"], name))


def island_active(env):
    active = x_property(env, None, "_NET_ACTIVE_WINDOW")
    if not active or active in ("0x0", "not found."):
        return False
    name = subprocess.run(as_user(["xprop", "-id", active, "WM_NAME"]), env=env, capture_output=True, text=True)
    return '"Corvane"' in name.stdout


def typed_into(pointer, keys_log, keysym, name, timeout=10):
    """Types the key until the window's log shows it (the first key of a fresh virtual keyboard
    may go while its keymap is being set up); whether it arrived."""
    def arrived():
        pointer.key(keysym)
        return eventually(lambda: log_count(keys_log, f"key {name}\n"), 1)
    return eventually(arrived, timeout, 0)


def reveal(app_log, pointer, x=960):
    """Rests the pointer on the screen's top edge from below, as a hand going up over the top bar.
    A hand comes back to another spot: the island takes a report at the very spot of its last
    reveal for XWayland's stale pointer, which never opens it again."""
    seen = log_count(app_log, "reveal: hover")
    pointer.move(x, 400)
    pointer.move(x, 1)
    return eventually(lambda: log_count(app_log, "reveal: hover") > seen, 10)


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    home = os.path.join(ROOT, "home")
    env, base = app_environment(os.path.join(home, "app"))
    x_env = {k: env[k] for k in ("PATH", "HOME", "DISPLAY", "XAUTHORITY")}
    check(leave_overview(shell_env(home)), "GNOME Shell left its start-up overview")

    keys_log = os.path.join(home, "wayland.log")
    target = subprocess.Popen(
        as_user(["/usr/bin/python3", shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644),
                 "corvane-test-wayland", "#00ff00", keys_log]),
        env={**base, "HOME": home, "GDK_BACKEND": "wayland", "TARGET_MAXIMIZED": "1"})
    check(eventually(lambda: os.path.exists(keys_log) and log_count(keys_log, "ready"), 90), "the Wayland window opened")
    pointer = Pointer(as_user(["/usr/bin/python3", shared_copy(os.path.join(HERE, "mutter_pointer.py"), mode=0o644)]),
                      shell_env(home))

    app_log = os.path.join(ROOT, "app.log")
    app = start_app(exe, env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: view hidden → home"), 120), "the island opened")
        check(log_count(app_log, "화면 세션: XWayland") == 1, "the XWayland path was chosen")
        # The welcome panel appeared without taking the keyboard; a second launch folds it.
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) == "hidden", 20), "a second launch folded the island")
        pointer.click(500, 600)
        check(typed_into(pointer, keys_log, 0x61, "a"), "the Wayland window has the keyboard")

        workarea = [int(v) for v in (x_property(x_env, None, "_NET_WORKAREA") or "0, 0").split(",")[:4]]
        top = workarea[1]
        print("work area:", workarea, flush=True)
        check(top > 0, f"the top bar holds the top of the screen (work area {workarea})")
        folded = eventually(lambda: (lambda b: b if b and b[3] <= 20 else None)(island_box(x_env)), 10)
        print("folded island window:", folded, flush=True)
        check(folded is not None and folded[1] == 0 and abs(folded[0] + folded[2] / 2 - W / 2) <= 2,
              f"the folded island lies at the top edge at the centre ({folded})")
        check(eventually(lambda: shows_capsule_over_bar(shell_env(home)), 10, 0.3),
              "the shell shows the folded capsule over the top bar")
        keep_screen(home, "folded.png")

        for rounds in range(5):
            check(reveal(app_log, pointer, 950 + 5 * rounds),
                  f"resting the pointer on the top edge revealed the island ({rounds + 1})")
            check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 10), "the island opened")
            opened = eventually(lambda: (lambda b: b if b and b[3] > 20 else None)(island_box(x_env)), 10)
            check(opened is not None and opened[1] == top, f"the open island hangs from the top bar ({opened})")
            # The click lands on the island once the shell shows it there.
            check(eventually(lambda: shows_island_at(shell_env(home), 960, top + 18), 10, 0.3),
                  "the shell shows the open island under the top bar")
            if rounds == 0:
                keep_screen(home, "open.png")
                # Unmanaged while folded, it is everywhere; managed, the window manager is told so.
                check(x_property(x_env, "Corvane", "_NET_WM_DESKTOP") == "4294967295",
                      f"the open island is on every workspace (_NET_WM_DESKTOP "
                      f"{x_property(x_env, 'Corvane', '_NET_WM_DESKTOP')})")
                # A pointer at rest on the edge above it keeps it open, as where it hangs from the edge.
                shown = eventually(lambda: last_view(app_log) == "hidden", 3)
                check(not shown, "the island stays open under the pointer resting on the bar above it")
            pointer.click(960, top + 18)
            check(eventually(lambda: island_active(x_env), 10), "a click on the island gave it the keyboard")
            # Escape folds the island step by step, as the user would.
            for _ in range(4):
                if last_view(app_log) == "hidden":
                    break
                pointer.key(ESCAPE)
                eventually(lambda: last_view(app_log) == "hidden", 3)
            check(last_view(app_log) == "hidden", f"Escape folded the island ({last_view(app_log)})")
            letter = "bcdef"[rounds]
            check(typed_into(pointer, keys_log, ord(letter), letter),
                  f"after the fold the keys go to the Wayland window again ({rounds + 1})")
            check(eventually(lambda: (lambda b: b is not None and b[1] == 0)(island_box(x_env)), 5),
                  f"the folded island is back over the top bar ({island_box(x_env)})")

        # A second launch opens the folded island, which takes the keyboard once it hangs below the bar.
        pointer.move(960, 600)
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 20), "a second launch opened the island")
        check(eventually(lambda: island_active(x_env), 10), "the island opened by a second launch has the keyboard")
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) == "hidden", 20), "a second launch folded it again")
        check(typed_into(pointer, keys_log, ord("g"), "g"), "after that fold the keys go to the Wayland window")

        # On the next workspace, where the Wayland window is not.
        pointer.move(960, 600)
        pointer.key(SUPER, PAGE_DOWN)
        check(eventually(lambda: x_property(x_env, None, "_NET_CURRENT_DESKTOP") == "1", 10),
              f"the shell moved to the second workspace ({x_property(x_env, None, '_NET_CURRENT_DESKTOP')})")
        shown_there = eventually(lambda: island_box(x_env), 5)
        print("island window on the second workspace:", shown_there, flush=True)
        check(shown_there is not None, "the island is shown on the second workspace")
        check(reveal(app_log, pointer), "resting the pointer on the top edge revealed it there")
        pointer.key(SUPER, PAGE_UP)
    finally:
        pointer.close()
        stop_app(app)
        target.terminate()
        target.wait(timeout=10)
    finish(("app log", app_log), ("the Wayland window's log", keys_log),
           ("GNOME Shell's log", os.path.join(ROOT, "mutter.log")))


main()
