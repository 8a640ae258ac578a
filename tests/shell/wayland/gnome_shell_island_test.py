"""The island under a real GNOME Shell (run under tests/support/with-gnome-shell), with its top bar
and workspaces, over a maximised native Wayland window, as a user meets it there: the folded
island lies over the top bar at the screen's top edge, where it is seen and resting the pointer
reveals it, on every workspace, and clicks beside it reach the window below; the open island
hangs from the bar and stays open while the pointer rests on the edge above it; a click on it
gives it the keyboard, and once it folds what the user types goes to the window they worked in,
with no click on it first. A second launch that opens the island the moment another folded it
gives it the keyboard, and the island says it holds the keyboard only once it does. A file dragged from the window up to the folded island and down over
its drop card arrives, round after round; the file card it leaves on the folded island stays over
the bar, where resting on the top edge reveals the island. A paste from the island (the window
harness, pasting as the paste tool does) types Ctrl+V into the user's window through the desktop's
RemoteDesktop portal (a fake one that types through mutter, as GNOME's portal does) and says so.
The pointer and the keyboard are mutter's own, driven through its remote-desktop D-Bus interface.

usage: gnome_shell_island_test.py CORVANE_EXECUTABLE ISLAND_HARNESS"""

import itertools
import os
import shutil
import subprocess
import sys
import time

from checks import (Pointer, app_environment, as_user, check, check_pastes, drop_ready, eventually, finish, focused,
                    island_box, last_view, launch_again, log_count, own_home, shared_copy, source_said, start_app,
                    paste, start_paste_harness, stop_app, stop_group, usable_app, x_property)
from desktops import held_after

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["MUTTER_TEST_ROOT"]
W = 1920
ESCAPE, SUPER, PAGE_DOWN, PAGE_UP = 0xff1b, 0xffeb, 0xff56, 0xff55


# The shell's log, and that of a first start that never answered (tests/support/with-mutter).
SHELL_LOGS = (("GNOME Shell's first start's log", os.path.join(ROOT, "mutter-first.log")),
              ("GNOME Shell's log", os.path.join(ROOT, "mutter.log")))


def shell_env(home):
    return {"PATH": "/usr/bin:/bin", "HOME": home, "DBUS_SESSION_BUS_ADDRESS": os.environ["MUTTER_TEST_BUS"]}


def shell_call(env, method, *args):
    """A call on the shell's own D-Bus object; what it answered, or its error."""
    out = subprocess.run(as_user(["gdbus", "call", "--session", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell", "-m",
                                  f"org.freedesktop.DBus.Properties.{method}", "org.gnome.Shell", *args]),
                         env=env, capture_output=True, text=True)
    return out.returncode == 0, (out.stdout + out.stderr).strip()


def overview_active(env):
    ok, said = shell_call(env, "Get", "OverviewActive")
    return "true" in said if ok else None


def leave_overview(env):
    """GNOME Shell starts in its overview, as after a login; a user leaves it first (its hot
    corner, which would bring it back, is off from the start). Returns whether it did, and the
    shell's last answers."""
    said = {}

    # Asked again until it holds: a shell still starting up on a busy machine can let the first
    # request pass and open its overview after it.
    def left():
        said["set"] = shell_call(env, "Set", "OverviewActive", "<false>")[1]
        return eventually(lambda: overview_active(env) is False, 5)
    done = eventually(left, 120, 0)
    said["get"] = shell_call(env, "Get", "OverviewActive")[1]
    return done, said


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


def reveal(app_log, pointer, x_env, x=960):
    """Rests the pointer on the screen's top edge from below, as a hand going up over the top bar.
    A hand comes back to another spot: the island takes a report at the very spot of its last
    reveal for XWayland's stale pointer, which never opens it again. Without a reveal, says
    where the island's window was and what shape it had."""
    seen = log_count(app_log, "reveal: hover")
    pointer.move(x, 400)
    pointer.move(x, 1)
    if eventually(lambda: log_count(app_log, "reveal: hover") > seen, 10):
        return True
    shape = subprocess.run(as_user(["xwininfo", "-name", "Corvane", "-shape"]), env=x_env, capture_output=True,
                           text=True).stdout
    drawn = shows_capsule_over_bar(shell_env(os.path.join(ROOT, "home")))
    print(f"no reveal at ({x}, 1): the page's view {last_view(app_log)}, the island's window {island_box(x_env)}, "
          f"the shell {'shows' if drawn else 'does not show'} the folded capsule over the top bar\n{shape}", flush=True)
    return False


def clicks_through(pointer, keys_log, spots, top):
    """Clicks each screen spot; how many reached the Wayland window (which hangs from the top bar:
    it logs its own coordinates)."""
    through = 0
    for x, y in spots:
        line = f"press {x} {y - top}"
        seen = log_count(keys_log, line)
        pointer.click(x, y)
        if eventually(lambda: log_count(keys_log, line) > seen, 10):
            through += 1
        else:
            print(f"the click at {x},{y} did not reach the Wayland window", flush=True)
    return through


def drop_on_island(app_log, source_log, pointer, x_env, x, low, what):
    """Drags the Wayland window's file up to the folded island at the screen's top edge, over the
    top bar, and, once the drop card shows, down over the card to y = low in 12 px steps, as a
    hand does; lets go once the island holds the drag there. Whether the drop arrived."""
    check(eventually(lambda: last_view(app_log) == "hidden", 30), f"the island is folded before the drag ({what})")
    pointer.move(200, 700)
    pointer.send("press")
    begun = log_count(source_log, "drag begin")
    # A hand keeps moving while it holds a drag: the source may see the drag begin only after
    # motions that come later.
    lifts = itertools.cycle([600, 601])

    def drag_begun():
        pointer.move(200, next(lifts))
        return eventually(lambda: log_count(source_log, "drag begin") > begun, 1)

    check(eventually(drag_begun, 30, 0), f"the Wayland window began a drag ({what})")
    entered = log_count(app_log, "reveal: file drag")
    spots = itertools.cycle([x, x + 1])

    def reached():
        pointer.move(next(spots), 2)
        return eventually(lambda: log_count(app_log, "reveal: file drag") > entered and last_view(app_log) == "drop", 1)

    check(eventually(reached, 60, 0), f"the drag over the top edge reached the folded island ({what})")
    for y in range(2, low, 12):
        pointer.move(x, y)
    dropped = log_count(app_log, "drag drop (1개) on island")
    lows = itertools.cycle([low, low + 1])

    # The shell takes the drag away from the island's window when it grows to its drop zone, and
    # gives it back at the next move; let go in between and the shell cancels the drop. So the
    # hand lets go once the window has grown and the source's word on the drag held over a move.
    # Grown as the shell has it: X says so at once, and a busy shell catches up later, taking the
    # drag away only then (the drop card it shows under the hand is its word).
    said_before = None
    env = shell_env(os.path.join(ROOT, "home"))

    def grown():
        box = island_box(x_env)
        return box is not None and box[3] > 100

    def held():
        nonlocal said_before
        pointer.move(x, next(lows))
        if not (eventually(lambda: drop_ready(app_log, source_log) and grown(), 1) and shows_island_at(env, x, low)):
            said_before = None
            return False
        said, said_before = said_before, source_said(source_log)
        return said == said_before

    check(eventually(held, 30, 0), f"the island holds the drag at y {low} ({what})")
    pointer.send("release")
    check(eventually(lambda: log_count(app_log, "drag drop (1개) on island") > dropped, 20),
          f"the file dropped on the island arrived ({what})")


def check_paste(harness, pointer, keys_log, top, typist, close_window):
    """The harness island pastes into the Wayland window, through the fake portal typing with
    mutter's keyboard, while it holds the keyboard itself: the keys reach the window and the paste
    says it pasted. Once close_window has closed that window, with no other open, a paste never
    says it pasted: the text waits on the clipboard, and the answer says so."""
    log_path = os.path.join(ROOT, "harness.log")
    base = {k: os.environ[k] for k in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY")}
    env = own_home("harness", {**base, "PATH": "/usr/bin:/bin", "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0",
                               "FAKE_PORTAL_TYPIST": typist})
    proc, paste_file = start_paste_harness(harness, env, log_path)
    try:
        check(eventually(lambda: log_count(log_path, "ui: ready"), 120), "the harness island's page is ready")
        pointer.click(960, 700)
        check(eventually(lambda: focused(keys_log), 10), "the Wayland window has the keyboard before the paste")
        # The page's box (x 370..570 of the frame, 100 high) hangs from the top bar, open.
        check_pastes(pointer, paste_file, log_path, keys_log, (470, top + 50))
        close_window()
        for turn in (1, 2):
            pointer.click(470, top + 50)
            answer = paste(paste_file, log_path, f"아무 데도 {turn}")
            check(answer is not None and answer.startswith("error ") and "클립보드에 복사해 뒀어요" in answer,
                  f"with no window open the paste says the text is on the clipboard ({answer}, {turn}/2)")
    finally:
        stop_group(proc)
    return log_path


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    home = os.path.join(ROOT, "home")
    env, base = app_environment(os.path.join(home, "app"))
    x_env = {k: env[k] for k in ("PATH", "HOME", "DISPLAY", "XAUTHORITY")}
    left, said = leave_overview(shell_env(home))
    check(left, f"GNOME Shell left its start-up overview (it last said {said})")
    # Nothing after this can pass with a shell that never came up: its log says why.
    finish(*SHELL_LOGS)

    keys_log = os.path.join(home, "wayland.log")
    dropped = os.path.join(home, "dropped file.txt")
    with open(dropped, "w") as f:
        f.write("dragged onto the island\n")
    shutil.chown(dropped, int(os.environ["MUTTER_TEST_UID"]), int(os.environ["MUTTER_TEST_UID"]))
    target = subprocess.Popen(
        as_user(["/usr/bin/python3", shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644),
                 "corvane-test-wayland", "#00ff00", keys_log, dropped]),
        env={**base, "HOME": home, "GDK_BACKEND": "wayland", "TARGET_MAXIMIZED": "1", "TARGET_PASTES": "1"})
    check(eventually(lambda: os.path.exists(keys_log) and log_count(keys_log, "ready"), 90), "the Wayland window opened")
    pointer = Pointer(as_user(["/usr/bin/python3", shared_copy(os.path.join(HERE, "mutter_pointer.py"), mode=0o644)]),
                      shell_env(home))

    app_log = os.path.join(ROOT, "app.log")
    app = start_app(exe, env, app_log)
    harness_log = None
    try:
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
            # Beside and below the folded island, over the window that hangs from the bar.
            spots = [(450, 420), (1470, 420), (960, 300), (700, top + 8), (1250, top + 8)]
            through = clicks_through(pointer, keys_log, spots, top)
            check(through == len(spots), f"clicks beside the folded island reach the Wayland window ({through}/{len(spots)})")

            for rounds in range(5):
                check(reveal(app_log, pointer, x_env, 950 + 5 * rounds),
                      f"resting the pointer on the top edge revealed the island ({rounds + 1})")
                check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 10), "the island opened")
                # The window catches up with the page: until then it can still be the folded one.
                opened = eventually(lambda: (lambda b: b if b and b[3] > 20 and b[1] == top else None)(island_box(x_env)), 10)
                check(opened is not None, f"the open island hangs from the top bar ({opened or island_box(x_env)})")
                # The click lands on the island once the shell shows it there.
                check(eventually(lambda: shows_island_at(shell_env(home), 960, top + 18), 30, 0.3),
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
                # Only as large as the folded handle: larger, it would catch the clicks beside it.
                check(eventually(lambda: (lambda b: b is not None and b[1] == 0 and b[3] <= 20)(island_box(x_env)), 10),
                      f"the folded island is back over the top bar, only as large as its handle ({island_box(x_env)})")

            # A second launch opens the folded island, which takes the keyboard once it hangs below
            # the bar; a click beside it reaches the window there and folds it.
            pointer.move(960, 600)
            launch_again(exe, env)
            check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 20), "a second launch opened the island")
            check(eventually(lambda: island_active(x_env), 10), "the island opened by a second launch has the keyboard")
            check(eventually(lambda: (lambda b: b is not None and b[1] == top)(island_box(x_env)), 10),
                  f"the open island hangs from the bar ({island_box(x_env)})")
            through = clicks_through(pointer, keys_log, [(200, 700)], top)
            check(through == 1, "a click beside the open island reaches the Wayland window")
            check(eventually(lambda: last_view(app_log) == "hidden", 20), "the click beside the open island folded it")
            check(typed_into(pointer, keys_log, ord("g"), "g"), "after that fold the keys go to the Wayland window")

            # A launch that opens the island again the moment one folded it, before the folded
            # window has caught up with the page: the island says it holds the keyboard only once
            # it does, and keeps it (Escape, typed the moment it says so, folds it, or on a busy
            # mutter reaches no window, never the one the user left).
            for n in range(1, 6):
                launch_again(exe, env)
                check(eventually(lambda: last_view(app_log) not in (None, "hidden"), 20) and
                      eventually(lambda: island_active(x_env), 10),
                      f"a second launch opened the island with the keyboard ({n}/5)")
                launch_again(exe, env)
                check(eventually(lambda: last_view(app_log) == "hidden", 20, 0.01), f"the next launch folded it ({n}/5)")
                started = time.monotonic()
                launch_again(exe, env)
                check(eventually(lambda: held_after(app_log, started) is not None, 20, 0.01),
                      f"a launch at once after the fold opened the island, which says it holds the keyboard ({n}/5)")
                escapes = log_count(keys_log, "key Escape")
                pointer.key(ESCAPE)
                folded = eventually(lambda: last_view(app_log) == "hidden", 10)
                if not folded and log_count(keys_log, "key Escape") == escapes:
                    # A busy mutter gives an XWayland window the keys only once it has learned
                    # its Wayland surface, which no X client can see: the key reached no window.
                    # What must hold is that it never reaches the window the user left, and that
                    # the island has the keys once mutter has caught up.
                    print(f"note: the Escape typed the moment the island said so reached no window ({n}/5)")
                    pointer.key(ESCAPE)
                    folded = eventually(lambda: last_view(app_log) == "hidden", 10)
                check(folded, f"Escape typed the moment it said so folded the island (view {last_view(app_log)}, {n}/5)")
                check(log_count(keys_log, "key Escape") == escapes,
                      f"the Wayland window got no Escape ({log_count(keys_log, 'key Escape') - escapes}, {n}/5)")
                if last_view(app_log) != "hidden":
                    launch_again(exe, env)
                    eventually(lambda: last_view(app_log) == "hidden", 20)
                check(typed_into(pointer, keys_log, ord("h"), "h"), f"the fold gave the keys back to the Wayland window ({n}/5)")

            # A file dragged up to the folded island and down over its drop card, as a hand does:
            # the drop card grows the window under the drag.
            for n in range(3):
                drop_on_island(app_log, keys_log, pointer, x_env, 940 + 10 * n, 150, f"drop {n + 1} of 3")
            # The file card the drops leave on the folded island is taller than the bar: it stays
            # over the bar at the top edge, with clicks beside it reaching the window below, and a
            # pointer resting on the top edge there rests on the card, which waits under it.
            check(eventually(lambda: last_view(app_log) == "hidden", 20), "the island folded after the drops")
            pill = eventually(lambda: (lambda b: b if b and b[3] > top and b[2] < 1180 else None)(island_box(x_env)), 10)
            print("folded island with its file card:", pill, flush=True)
            check(pill is not None and pill[1] == 0, f"the folded island's file card lies over the top bar ({pill})")
            if pill:
                beside = [(pill[0] - 60, top + 40), (pill[0] + pill[2] + 60, top + 40), (960, pill[3] + 40)]
                through = clicks_through(pointer, keys_log, beside, top)
                check(through == len(beside), f"clicks beside the file card reach the Wayland window ({through}/3)")
                pointer.move(1000, 400)
                pointer.move(1000, 2)
                # Well past the 12 s a card stays once the pointer has left it.
                gone = eventually(lambda: (lambda b: b is None or b[3] <= top)(island_box(x_env)), 20, 0.5)
                check(not gone, f"the file card waits under the pointer resting on the top edge ({island_box(x_env)})")

            # On the next workspace, where the Wayland window is not, once the card has gone.
            pointer.move(960, 600)
            check(eventually(lambda: (lambda b: b is not None and b[3] <= 20)(island_box(x_env)), 30, 0.5),
                  f"the file card left once the pointer did ({island_box(x_env)})")
            pointer.key(SUPER, PAGE_DOWN)
            check(eventually(lambda: x_property(x_env, None, "_NET_CURRENT_DESKTOP") == "1", 10),
                  f"the shell moved to the second workspace ({x_property(x_env, None, '_NET_CURRENT_DESKTOP')})")
            shown_there = eventually(lambda: island_box(x_env), 5)
            print("island window on the second workspace:", shown_there, flush=True)
            check(shown_there is not None, "the island is shown on the second workspace")
            check(reveal(app_log, pointer, x_env), "resting the pointer on the top edge revealed it there")
            pointer.key(SUPER, PAGE_UP)
            check(eventually(lambda: x_property(x_env, None, "_NET_CURRENT_DESKTOP") == "0", 10),
                  "the shell came back to the first workspace")
        finally:
            stop_app(app)
        # The paste, from the harness once the app has gone (one island at a time); the fake
        # portal's typist is mutter's keyboard, reached on mutter's bus, the pointer left alone.
        typist = os.path.join(ROOT, "bin", "typist")
        with open(typist, "w") as f:
            f.write(f"#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='{os.environ['MUTTER_TEST_BUS']}' exec /usr/bin/python3 "
                    f"{shared_copy(os.path.join(HERE, 'mutter_pointer.py'), mode=0o644)} keyboard\n")
        os.chmod(typist, 0o755)
        def close_window():
            target.terminate()
            target.wait(timeout=10)
        harness_log = check_paste(shared_copy(sys.argv[2], "island_harness"), pointer, keys_log, top, typist,
                                  close_window)
    finally:
        pointer.close()
        target.terminate()
        target.wait(timeout=10)
    finish(("app log", app_log), ("harness log", harness_log or os.devnull), ("the Wayland window's log", keys_log),
           *SHELL_LOGS)


main()
