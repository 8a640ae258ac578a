"""The island on a headless mutter (GNOME's compositor, no layer surfaces; run under
tests/support/with-mutter), over a maximised native Wayland window: the app takes the XWayland
path and announces no toggle shortcut (Alt+Space is GNOME's own window-menu key, and an X grab
would miss keys typed into Wayland windows); a second launch toggles the island and gives it
the focus.

mutter ignores the X input shape, so the island's X window itself must be no larger than what
it shows: clicks beside the folded island reach the Wayland window below, the reveal strip
still reveals, a click on the Wayland window folds the island again, and the X window's
geometry follows the island in both states; a file dragged up to the strip widens the window to
the top zone and can be dropped there. The pointer is mutter's own, driven through its
remote-desktop D-Bus interface.

usage: mutter_island_test.py CORVANE_EXECUTABLE"""

import itertools
import os
import re
import shutil
import subprocess
import sys
import time

from checks import (Pointer, app_environment, as_user, check, drop_ready, eventually, finish, last_view, launch_again, log_count,
                    log_text, shared_copy, start_app, stop_app, usable_app)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["MUTTER_TEST_ROOT"]
UID = os.environ["MUTTER_TEST_UID"]
W = 1920


def user_script(name):
    return shared_copy(os.path.join(HERE, name), mode=0o644)


def x_env(env):
    return {k: env[k] for k in ("PATH", "HOME", "DISPLAY", "XAUTHORITY")}


def active_window_name(env):
    root = subprocess.run(as_user(["xprop", "-root", "_NET_ACTIVE_WINDOW"]), env=env, capture_output=True, text=True)
    window = root.stdout.split()[-1] if root.stdout.strip() else ""
    if not window.startswith("0x") or window == "0x0":
        return None
    name = subprocess.run(as_user(["xprop", "-id", window, "WM_NAME"]), env=env, capture_output=True, text=True)
    return name.stdout.strip()


def island_geometry(env):
    """The island's X window on the screen as (x, y, width, height), from xwininfo."""
    out = subprocess.run(as_user(["xwininfo", "-name", "Corvane"]), env=x_env(env), capture_output=True, text=True)
    fields = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", out.stdout,
                             re.MULTILINE))
    if len(fields) != 4:
        return None
    return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def drawn_box(env, geometry, name):
    """The box of the island window's drawn pixels, in window coordinates, from xwd (the picture
    is kept in MUTTER_TEST_KEEP, when set, for a look). See-through pixels come out black; the
    last breath of a fading shadow is not counted."""
    dump = os.path.join(ROOT, "home", f"{name}.xwd")
    with open(dump, "wb") as f:
        got = subprocess.run(as_user(["xwd", "-silent", "-name", "Corvane"]), env=x_env(env), stdout=f)
    if got.returncode != 0:
        return None
    if os.environ.get("MUTTER_TEST_KEEP"):
        shutil.copy2(dump, os.path.join(os.environ["MUTTER_TEST_KEEP"], f"{name}.xwd"))
    raw = subprocess.run(["convert", dump, "rgb:-"], capture_output=True).stdout
    w, h = geometry[2], geometry[3]
    if len(raw) != w * h * 3:
        return None
    xs, ys = [], []
    for y in range(h):
        row = raw[y * w * 3:(y + 1) * w * 3]
        for x in range(w):
            if max(row[x * 3:x * 3 + 3]) > 8:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else ()


def centred_at_top(g):
    return g is not None and g[1] == 0 and abs(g[0] + g[2] / 2 - W / 2) <= 2


def check_click_through(app_log, clicks, pointer, env):
    check(eventually(lambda: last_view(app_log) == "hidden", 60), "the island is folded")
    folded = eventually(lambda: (lambda g: g if g and g[3] <= 20 else None)(island_geometry(env)), 30)
    print("folded island window:", folded, flush=True)
    check(centred_at_top(folded) and folded[2] <= 460 and folded[3] <= 20,
          f"the folded island's X window is the reveal strip at the top centre ({folded})")
    if folded:
        def handle_whole(box):
            return bool(box) and box[3] < folded[3] - 1 and abs(folded[0] + (box[0] + box[2]) / 2 - W / 2) <= 3
        # The handle fades in once the fold is over.
        box = eventually(lambda: (lambda b: b if handle_whole(b) else None)(drawn_box(env, folded, "folded")), 30, 0.5)
        print("drawn part of the folded window:", box, flush=True)
        check(handle_whole(box), f"the folded island's handle is drawn whole at the top centre ({box} in {folded})")

    # Beside and below the folded island, where its full-size window used to lie.
    spots = [(450, 420), (1470, 420), (960, 300), (700, 40), (1250, 10)]
    through = 0
    for x, y in spots:
        seen = log_count(clicks, f"press {x} {y}")
        pointer.click(x, y)
        if eventually(lambda: log_count(clicks, f"press {x} {y}") > seen, 30):
            through += 1
        else:
            print(f"the click at {x},{y} did not reach the Wayland window; it saw:",
                  open(clicks).read().splitlines()[-3:], flush=True)
    print(f"clicks through the folded island: {through} of {len(spots)}", flush=True)
    check(through == len(spots), "clicks beside the folded island reach the Wayland window")

    seen = log_count(app_log, "reveal: hover")
    pointer.move(960, 300)
    pointer.move(960, 2)
    check(eventually(lambda: log_count(app_log, "reveal: hover") > seen, 30),
          "resting on the reveal strip from above the Wayland window reveals the island")
    check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 30), "the island opened")
    opened = eventually(lambda: (lambda g: g if g and g[3] > 20 else None)(island_geometry(env)), 30)
    print("open island window:", opened, flush=True)
    check(centred_at_top(opened) and opened[2] <= 1180 and opened[3] <= 520,
          f"the open island's X window grew at the top centre ({opened})")
    if opened:
        # The page's capsule hangs from the top edge, centred, as in the full-size window; the
        # window ends just under it, so nothing of it is cut off and little empty catches clicks.
        def capsule_whole(box):
            return (bool(box) and box[1] <= 1 and abs(opened[0] + (box[0] + box[2]) / 2 - W / 2) <= 3
                    and box[2] - box[0] >= 100 and opened[3] - 24 <= box[3] < opened[3] - 1)
        # Polled through the opening animation.
        box = eventually(lambda: (lambda b: b if capsule_whole(b) else None)(drawn_box(env, opened, "open")), 30, 0.5)
        print("drawn part of the open window:", box, flush=True)
        check(capsule_whole(box), f"the open island shows its capsule whole at the top centre ({box} in {opened})")

    # The pointer rests on the open island: it stays open past the leave delay, as the window
    # growing under the pointer is no leaving.
    time.sleep(4)
    check(last_view(app_log) not in (None, "hidden"), f"the island stays open under the pointer ({last_view(app_log)})")
    # A click on the capsule, where the screen shows it, reaches the page: the window's offset
    # into the page is right.
    pointer.click(960, 18)
    check(eventually(lambda: last_view(app_log) == "home", 30), "a click on the capsule opened the home panel")
    home = eventually(lambda: (lambda g: g if g and g[3] > 100 else None)(island_geometry(env)), 30)
    check(centred_at_top(home), f"the island's X window grew to the home panel ({home})")

    seen_press = log_count(clicks, "press 200 900")
    pointer.click(200, 900)
    check(eventually(lambda: log_count(clicks, "press 200 900") > seen_press, 30), "the click reached the Wayland window")
    check(eventually(lambda: last_view(app_log) == "hidden", 60),
          "a click on the Wayland window folded the island (it had the keyboard from the click on it)")
    refolded = eventually(lambda: (lambda g: g if g and g[3] <= 20 else None)(island_geometry(env)), 30)
    check(refolded == folded, f"the X window shrank back to the strip ({refolded})")
    seen = log_count(clicks, "press 450 420")
    pointer.click(450, 420)
    check(eventually(lambda: log_count(clicks, "press 450 420") > seen, 30), "clicks pass beside the folded island again")


def check_welcome_panel(env):
    """A first start opens the island on its welcome panel: the window is the panel, drawn whole
    and centred at the top."""
    def whole(g, box):
        return bool(box) and box[1] <= 1 and abs(g[0] + (box[0] + box[2]) / 2 - W / 2) <= 3 and box[3] < g[3] - 1 \
            and box[2] - box[0] >= 300

    def looked():
        g = island_geometry(env)
        if not g or g[3] <= 100:
            return None
        box = drawn_box(env, g, "welcome")
        return (g, box) if whole(g, box) else None

    seen = eventually(looked, 30, 0.5)
    print("welcome panel window and its drawn part:", seen, flush=True)
    check(seen is not None and centred_at_top(seen[0]), "the welcome panel is drawn whole in its window at the top centre")


def check_drop(app_log, clicks, pointer, env):
    """A file dragged from the Wayland window up to the strip widens the island's window to the
    top zone, so it can be dropped lower down, where the strip alone would let it fall through."""
    pointer.move(200, 700)
    pointer.send("press")
    # A hand keeps moving while it holds a drag: under load the source may see the drag begin, and
    # mutter hand it over to the X window, only after motions that come later.
    lifts = itertools.cycle([600, 601])

    def drag_begun():
        pointer.move(200, next(lifts))
        return eventually(lambda: log_count(clicks, "drag begin"), 1)

    check(eventually(drag_begun, 30, 0), "the Wayland window began a drag")
    spots = itertools.cycle([960, 961])

    def dragged_over():
        pointer.move(next(spots), 3)
        return eventually(lambda: log_count(app_log, "reveal: file drag"), 1)

    check(eventually(dragged_over, 60, 0), "the drag over the strip reached the island")
    widened = eventually(lambda: (lambda g: g if g and g[2] == 1180 else None)(island_geometry(env)), 30)
    print("island window during the drag:", widened, flush=True)
    check(widened is not None and centred_at_top(widened) and 100 <= widened[3] <= 520,
          f"the drag widened the island's X window to the top zone ({widened})")
    def drop_card_drawn():
        pointer.move(next(spots), 3)
        g = island_geometry(env)
        box = drawn_box(env, g, "drag") if g else None
        return (g, box) if box and box[3] - box[1] >= 100 and box[3] < g[3] - 1 else None

    seen = eventually(drop_card_drawn, 30, 0.5)
    print("window and its drawn part during the drag:", seen, flush=True)
    check(seen is not None, "the drop card is drawn whole in the widened window")
    # On its way down the pointer may leave the strip before the widened window takes the drag
    # again: the drop is let go only once the island holds the drag under the pointer.
    lows = itertools.cycle([150, 151])

    def held_low():
        pointer.move(700, next(lows))
        return eventually(lambda: drop_ready(app_log, clicks), 1)

    check(eventually(held_low, 60, 0), "the island holds the drag below the strip")
    pointer.send("release")
    check(eventually(lambda: log_count(app_log, "drag drop (1개) on island"), 30),
          "the file was dropped on the island below the strip")


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    home = os.path.join(ROOT, "home")
    env, base = app_environment(os.path.join(home, "app"))

    clicks = os.path.join(home, "wayland.log")
    dropped = os.path.join(home, "dropped file.txt")
    with open(dropped, "w") as f:
        f.write("dragged onto the island\n")
    shutil.chown(dropped, int(UID), int(UID))
    target = subprocess.Popen(
        as_user(["/usr/bin/python3", user_script("target_window.py"), "corvane-test-wayland", "#00ff00", clicks,
                 dropped]),
        env={**base, "HOME": home, "GDK_BACKEND": "wayland", "TARGET_MAXIMIZED": "1"})
    check(eventually(lambda: os.path.exists(clicks) and log_count(clicks, "ready"), 90), "the Wayland window opened")
    # mutter's own pointer, through its remote-desktop interface on the compositor's bus.
    pointer = Pointer(as_user(["/usr/bin/python3", user_script("mutter_pointer.py")]),
                      {"PATH": "/usr/bin:/bin", "HOME": home, "DBUS_SESSION_BUS_ADDRESS": os.environ["MUTTER_TEST_BUS"]})

    app_log = os.path.join(ROOT, "app.log")
    app = start_app(exe, env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: view hidden → home"), 120), "the island opened")
        check(log_count(app_log, "화면 세션: XWayland") == 1, "the XWayland path was chosen")
        check_welcome_panel(env)
        check(log_count(app_log, "열기 단축키: 없음") == 1 and log_count(app_log, "Alt + Space") == 0,
              "no shortcut is announced")
        seen = log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요")
        launch_again(exe, env)
        check(eventually(lambda: log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요") > seen, 60),
              "a second launch reached the running island")
        check(eventually(lambda: log_count(app_log, "ui: view home → hidden"), 60), "the second launch toggled the island")
        check(eventually(lambda: active_window_name(env) != 'WM_NAME(STRING) = "Corvane"', 30),
              "the second launch that folded the island left it without the keyboard")
        check_click_through(app_log, clicks, pointer, env)
        check_drop(app_log, clicks, pointer, env)
    finally:
        pointer.close()
        stop_app(app)
        target.terminate()
        target.wait(timeout=10)
    finish(("app log", app_log))


main()
