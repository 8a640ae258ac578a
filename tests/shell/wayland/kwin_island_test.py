"""The island as a layer surface on a headless KWin (run under tests/support/with-kwin), over a
maximised native Wayland window that logs its keyboard focus and keys, with KWin's fake input as
the user's mouse and keyboard:

- folding the island hands the keyboard back to the window the user came from: a second launch
  opens the island with the keyboard, the next one folds it, three times over; then a fold and
  an opening by two launches 0, 100 and 300 ms apart leave the island open holding the keyboard,
  and open: the fold's loss of the keyboard, reaching the page after the opening, folds nothing.
  The harness page answers no toggle numbers, so the app cannot tell a fold's late letting go
  from the opening's: on a quiet machine the launches 0 and 100 ms apart then leave the island
  without the keyboard. They run only with CORVANE_QUICK_TOGGLES=1; the real page's road
  (keyboard_rounds_test.py on KWin) runs all three gaps;
- a paste while the island holds the keyboard types Ctrl+V into the user's window, not into the
  island, and says it pasted only when that holds. The keys go through the desktop's
  RemoteDesktop portal (KWin offers no virtual keyboard): a fake portal that types what it is
  given through fake input, as KDE's portal backend does. The shell's window harness pastes as
  the paste tool does.

usage: kwin_island_test.py CORVANE_EXECUTABLE ISLAND_HARNESS"""

import os
import subprocess
import sys
import time

from checks import (Pointer, as_user, build_helper, check, check_pastes, eventually, finish, focused, kwin_client_env,
                    last_view, log_count, log_text, own_home, shared_copy, start_logged, start_paste_harness,
                    stop_group, usable_app)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["KWIN_TEST_ROOT"]
HOME = os.path.join(ROOT, "home")


def check_folding_hands_the_keyboard_back(exe, target_log):
    app_log = os.path.join(ROOT, "app.log")
    env = own_home("app", kwin_client_env())
    app = start_logged([exe], env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: 페이지 시작"), 120), "the island's page started")
        check(log_count(app_log, "화면 세션: Wayland (layer shell)") == 1, "the layer-shell session was chosen")
        # A first start opens the island on its welcome panel.
        check(eventually(lambda: last_view(app_log) == "home", 60), "the island opened")

        def launch_again(what, view):
            seen = log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요")
            subprocess.run(as_user([exe]), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            check(eventually(lambda: log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요") > seen, 20),
                  f"a second launch reached the running island ({what})")
            check(eventually(lambda: last_view(app_log) == view, 20), f"the second launch {what}")

        launch_again("folded the island", "hidden")
        check(eventually(lambda: focused(target_log), 10), "the user's window has the keyboard")
        for turn in range(1, 4):
            launch_again("opened the island", "home")
            check(eventually(lambda: not focused(target_log), 10), f"the open island took the keyboard ({turn}/3)")
            launch_again("folded the island", "hidden")
            check(eventually(lambda: focused(target_log), 10),
                  f"folding handed the keyboard back to the user's window ({turn}/3)")
        check_quick_fold_and_open(exe, env, app_log, target_log, launch_again)
    finally:
        stop_group(app)
    return app_log


def island_holds_keyboard(app_log):
    """Whether the island's last word on the keyboard is that it holds it."""
    said = [line for line in log_text(app_log).splitlines() if "섬이 키보드를" in line]
    return bool(said) and "받았어요" in said[-1]


def check_quick_fold_and_open(exe, env, app_log, target_log, launch_again):
    """With the island open, one launch folds it and another opens it 0, 100 and 300 ms later: it
    ends open holding the keyboard, none of it left with the user's window."""
    gaps = (0, 100, 300) if os.environ.get("CORVANE_QUICK_TOGGLES") == "1" else (300,)
    for gap_ms in gaps:
        launch_again("opened the island", "home")
        check(eventually(lambda: island_holds_keyboard(app_log) and not focused(target_log), 10),
              f"the open island took the keyboard (before the launches {gap_ms} ms apart)")
        folds = log_count(app_log, "→ hidden")
        first = subprocess.Popen(as_user([exe]), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        time.sleep(gap_ms / 1000)
        second = subprocess.Popen(as_user([exe]), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        first.wait(timeout=60)
        second.wait(timeout=60)
        check(eventually(lambda: log_count(app_log, "→ hidden") > folds and last_view(app_log) == "home", 20),
              f"launches {gap_ms} ms apart folded and opened the island again (page shows {last_view(app_log)})")
        # Held for a moment: a keyboard that comes and goes again leaves the island without it.
        held = eventually(lambda: island_holds_keyboard(app_log) and not focused(target_log), 10)
        if held:
            time.sleep(1.0)
        check(held and island_holds_keyboard(app_log) and not focused(target_log),
              f"after launches {gap_ms} ms apart the open island holds the keyboard "
              f"(the user's window holds it: {focused(target_log)})")
        launch_again("folded the island", "hidden")
        check(eventually(lambda: focused(target_log), 10), f"folding handed the keyboard back ({gap_ms} ms apart)")


def check_paste_reaches_the_users_window(harness, pointer, target_log, typist):
    log_path = os.path.join(ROOT, "harness.log")
    # The harness and the fake portal on a bus of their own (KWin's has the real portal on it).
    proc, paste_file = start_paste_harness(harness, own_home("harness", kwin_client_env(FAKE_PORTAL_TYPIST=typist)),
                                           log_path)
    try:
        check(eventually(lambda: log_count(log_path, "ui: ready"), 120), "the harness island's page is ready")
        # The page's box sits at the island's top-left corner (x 370..570, y 0..100).
        check_pastes(pointer, paste_file, log_path, target_log, (470, 50))
    finally:
        stop_group(proc)
    return log_path


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    harness = shared_copy(sys.argv[2], "island_harness")
    fake_input = build_helper("kwin_input.c", "fake-input.xml")
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    target_log = os.path.join(HOME, "target.log")
    target = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-target", "#00ff00", target_log]),
                              env=kwin_client_env(TARGET_MAXIMIZED="1", TARGET_PASTES="1"))
    check(eventually(lambda: os.path.exists(target_log) and log_count(target_log, "ready"), 90), "the user's window opened")
    pointer = Pointer(as_user([fake_input]), kwin_client_env())
    logs = []
    try:
        # KWin activates a new window; a click makes sure of it.
        pointer.click(960, 700)
        check(eventually(lambda: focused(target_log), 10), "the user's window has the keyboard")
        logs.append(("app log", check_folding_hands_the_keyboard_back(exe, target_log)))
        pointer.click(960, 700)
        logs.append(("harness log", check_paste_reaches_the_users_window(harness, pointer, target_log, fake_input)))
    finally:
        pointer.close()
        target.terminate()
        target.wait(timeout=10)
    logs.append(("target window", target_log))
    logs.append(("kwin", os.path.join(ROOT, "kwin.log")))
    finish(*logs)


if __name__ == "__main__":
    main()
