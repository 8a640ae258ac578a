"""The island's keyboard on a headless sway (run under tests/support/with-sway), over a native
Wayland window that logs its keyboard focus and keys, with a virtual pointer and a virtual
keyboard plugged in before the app starts:

- the open island never looks ready while typing goes elsewhere: with a question half typed, the
  pointer moving below the island hands the keyboard to the window beneath (sway 1.7 would
  otherwise lock every other window out), the page dims its ask box at once, and the pointer
  coming back brings the keyboard back to the island, where the rest of the question goes;
- a keyboard plugged in while the island holds the keyboard neither folds it nor loses what was
  typed (sway moves the keyboard to the focused window when it sets a new keyboard up), whether
  the pointer rests on the island or, the island opened by a second launch, over the window
  below, five times over with typing going on as it is plugged in;
- a paste followed at once by a copy pastes the pasted text, even into a window that reads the
  clipboard a little later: the paste answers only once the window has read it. The shell's
  window harness pastes as the paste tool does.

usage: sway_keyboard_test.py CORVANE_EXECUTABLE ISLAND_HARNESS"""

import json
import os
import subprocess
import sys

from checks import (Pointer, as_user, build_helper, check, eventually, finish, last_view, launch_again, log_count,
                    own_home, shared_copy, start_logged, stop_group, usable_app)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["SWAY_TEST_ROOT"]
HOME = os.path.join(ROOT, "home")
VIRTUAL_KEYBOARD = os.path.join(HERE, "..", "..", "..", "src", "platform", "linux", "wayland", "protocols",
                                "virtual-keyboard.xml")
# The ask box of the open island (its first-run panel, the provider choice above it), on a
# 1920 px output.
ASK = (760, 275)


def session_env(**extra):
    env = {"PATH": "/usr/bin:/bin", "HOME": HOME, "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
           "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "DISPLAY": os.environ["DISPLAY"],
           "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0"}
    env.update(extra)
    return env


def focused_view():
    out = subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True, check=True).stdout
    found = []

    def walk(node):
        if node.get("focused") and node.get("pid"):
            found.append(node.get("app_id"))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)

    walk(json.loads(out))
    return found[0] if found else None


class Keyboard(Pointer):
    """The virtual keyboard helper: "type WORD" lines, each answered "ok"."""

    def __init__(self, argv, env):
        super().__init__(argv, env)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the keyboard helper did not start")

    def type(self, word):
        self.send(f"type {word}")


def keys_since(target_log, seen):
    return "".join(line.split()[1] for line in open(target_log).read().splitlines()[seen:] if line.startswith("key "))


def check_typing_follows_the_island(exe, pointer, keyboard_exe, target_log):
    app_log = os.path.join(ROOT, "app.log")
    env = own_home("app", session_env())
    keyboard = Keyboard(as_user([keyboard_exe]), session_env())
    app = start_logged(["dbus-run-session", "--", exe], env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: 페이지 시작"), 120), "the island's page started")
        check(eventually(lambda: last_view(app_log) == "home", 60), "the island opened")
        # A press in the ask box gives the island the keyboard (a press while the panel still
        # unfolds may land beside it: pressed again).
        for _ in range(5):
            pointer.click(*ASK)
            if eventually(lambda: focused_view() is None, 2):
                break
        check(focused_view() is None, "a press on the island took the keyboard")
        lines = len(open(target_log).read().splitlines())
        keyboard.type("abc")
        pointer.move(ASK[0], 800)
        check(eventually(lambda: focused_view() == "corvane-test-target", 10),
              "the pointer leaving the island let the keyboard go to the window beneath")
        check(eventually(lambda: log_count(app_log, "ui: 키보드 놓음"), 10),
              "the page was told: its ask box is dimmed")
        check(last_view(app_log) == "home", "the island stayed open with the question half typed")
        keyboard.type("def")
        check(eventually(lambda: keys_since(target_log, lines) == "def", 10),
              f"typing while the island looks away reached the window ({keys_since(target_log, lines)!r})")
        seen_ready = log_count(app_log, "ui: 키보드 받음")
        pointer.move(*ASK)
        check(eventually(lambda: focused_view() is None, 10), "the pointer coming back brought the keyboard back")
        check(eventually(lambda: log_count(app_log, "ui: 키보드 받음") > seen_ready, 10), "the ask box looks ready again")
        lines = len(open(target_log).read().splitlines())
        keyboard.type("ghi")

        # A keyboard plugged in now: sway sets it up and moves the keyboard to the window.
        second = Keyboard(as_user([keyboard_exe]), session_env())
        check(eventually(lambda: focused_view() is None, 10), "the island kept the keyboard when one was plugged in")
        keyboard.type("jkl")
        check(keys_since(target_log, lines) == "", f"no key reached the window ({keys_since(target_log, lines)!r})")
        check(log_count(app_log, "→ hidden") == 0, "the island did not fold")
        second.close()
    finally:
        keyboard.close()
        stop_group(app)
    return app_log


def check_plugged_while_typing(exe, pointer, keyboard_exe, target_log):
    """The island opened by a second launch with the pointer resting over the window below; a
    keyboard is plugged in, after a few letters or before any, five times over."""
    app_log = os.path.join(ROOT, "app-plugged.log")
    env = own_home("app-plugged", session_env())
    keyboard = Keyboard(as_user([keyboard_exe]), session_env())
    app = start_logged(["dbus-run-session", "--", exe], env, app_log)
    try:
        check(eventually(lambda: log_count(app_log, "ui: 페이지 시작"), 120), "the island's page started (plugged)")
        check(eventually(lambda: last_view(app_log) == "home", 60), "the island opened (plugged)")
        pointer.click(960, 800)
        launch_again(exe, env)
        check(eventually(lambda: last_view(app_log) == "hidden", 20), "a second launch folded the island")
        for turn in range(1, 6):
            check(eventually(lambda: focused_view() == "corvane-test-target", 10),
                  f"the window has the keyboard before the island opens ({turn}/5)")
            launch_again(exe, env)
            check(eventually(lambda: last_view(app_log) == "home", 20) and
                  eventually(lambda: focused_view() is None, 10),
                  f"a second launch opened the island with the keyboard ({turn}/5)")
            folds = log_count(app_log, "→ hidden")
            lines = len(open(target_log).read().splitlines())
            # Odd turns type before the plug and go on with the same keyboard; even ones type with
            # the new keyboard only.
            typed_before = turn % 2 == 1
            if typed_before:
                keyboard.type("abc")
            plugged = Keyboard(as_user([keyboard_exe]), session_env())
            typist = keyboard if typed_before else plugged
            typist.type("def")
            check(eventually(lambda: focused_view() is None, 10),
                  f"the island holds the keyboard after one was plugged in ({turn}/5)")
            # A focus loss folds an island the pointer is not on after 1.5 s: none may come.
            check(not eventually(lambda: log_count(app_log, "→ hidden") > folds, 3) and last_view(app_log) == "home",
                  f"the island stayed open ({turn}/5; last view {last_view(app_log)})")
            typist.type("ghi")
            check(keys_since(target_log, lines) == "",
                  f"no key reached the window below ({keys_since(target_log, lines)!r}, {turn}/5)")
            plugged.close()
            launch_again(exe, env)
            check(eventually(lambda: last_view(app_log) == "hidden", 20), f"a second launch folded the island ({turn}/5)")
    finally:
        keyboard.close()
        stop_group(app)
    return app_log


def check_paste_then_copy(harness, pointer, target_log):
    """The harness pastes, and copies the moment the paste answers: the window must have pasted
    the paste's text. The window logs what it pastes as "paste TEXT"."""
    log_path = os.path.join(ROOT, "harness.log")
    env = own_home("harness", session_env())
    paste_file = os.path.join(env["HOME"], "paste")
    env["CORVANE_HARNESS_PASTE"] = paste_file
    proc = start_logged(["dbus-run-session", "--", harness], env, log_path)
    try:
        check(eventually(lambda: log_count(log_path, "ui: ready"), 120), "the harness island's page is ready")
        pointer.click(960, 800)
        check(eventually(lambda: focused_view() == "corvane-test-target", 10), "the window has the keyboard")
        for turn in range(1, 4):
            seen = log_count(log_path, "harness: paste → ")
            with open(paste_file + ".go.tmp", "w") as f:
                f.write(f"pasted{turn}\ncopied{turn}\n")
            os.chmod(paste_file + ".go.tmp", 0o666)
            os.rename(paste_file + ".go.tmp", paste_file + ".go")
            check(eventually(lambda: log_count(log_path, "harness: paste → ") > seen, 30), f"the paste answered ({turn}/3)")
            check(eventually(lambda: log_count(target_log, f"paste pasted{turn}") or log_count(target_log, f"paste copied{turn}"), 10)
                  and log_count(target_log, f"paste pasted{turn}") == 1,
                  f"the window pasted the paste's text, not the copy made after it ({turn}/3)")
    finally:
        stop_group(proc)
    return log_path


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    harness = shared_copy(sys.argv[2], "island_harness")
    pointer_exe = build_helper("pointer.c", "virtual-pointer.xml")
    keyboard_exe = build_helper("keyboard.c", os.path.abspath(VIRTUAL_KEYBOARD), ["-lxkbcommon"])
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    target_log = os.path.join(HOME, "target.log")
    target = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-target", "#00ff00", target_log]),
                              env=session_env(GDK_BACKEND="wayland", TARGET_PASTES="1", TARGET_PASTE_DELAY_MS="300"))
    check(eventually(lambda: os.path.exists(target_log) and log_count(target_log, "ready"), 90), "the window opened")
    pointer = Pointer(as_user([pointer_exe]), session_env())
    logs = []
    try:
        logs.append(("app log", check_typing_follows_the_island(exe, pointer, keyboard_exe, target_log)))
        logs.append(("app log, keyboards plugged", check_plugged_while_typing(exe, pointer, keyboard_exe, target_log)))
        logs.append(("harness log", check_paste_then_copy(harness, pointer, target_log)))
    finally:
        pointer.close()
        target.terminate()
        target.wait(timeout=10)
    logs.append(("window log", target_log))
    finish(*logs)


if __name__ == "__main__":
    main()
