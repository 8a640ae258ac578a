"""The toggle shortcut through the desktop's GlobalShortcuts portal, on a headless sway (run under
tests/support/with-sway: the layer-shell path) or mutter (tests/support/with-mutter: the XWayland
path), with a fake portal on the app's own session bus:
- a portal that binds, once the user has answered: the keys it bound (not the ones the app
  wished for) are announced in the log and reach the page, which had asked before; a press
  toggles the island both ways, on sway opening it with the keyboard taken from the Wayland
  window beside it, as the X11 shortcut does;
- a portal that refuses, and one that never answers: no shortcut is announced, the page keeps
  its advice to bind the command, and a second launch still toggles the island.

usage: portal_shortcut_test.py CORVANE_EXECUTABLE FAKE_PORTAL"""

import json
import os
import shutil
import subprocess
import sys
import threading

from checks import as_user, check, eventually, failures, finish, log_count, shared_copy, show_log

SWAY = "SWAY_TEST_ROOT" in os.environ
ROOT = os.environ["SWAY_TEST_ROOT" if SWAY else "MUTTER_TEST_ROOT"]
UID = int(os.environ["SWAY_TEST_UID" if SWAY else "MUTTER_TEST_UID"])
SESSION = "화면 세션: Wayland (layer shell)" if SWAY else "화면 세션: XWayland"
LAUNCHED = "이미 켜져 있어서 떠 있는 섬을 불러요"
# The app's environment names no language, so its page is in English.
WISH = "bind toggle description=Open or close the Corvane island preferred=ALT+space"


def focused_view():
    """The app id of the window with the keyboard; None while a layer surface (the island) has it."""
    def walk(node):
        if node.get("focused") and node.get("pid"):
            return node.get("app_id") or "?"
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            found = walk(child)
            if found:
                return found
        return None
    tree = subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True, check=True).stdout
    return walk(json.loads(tree))


def open_window():
    """A native Wayland window, which takes the keyboard as it opens."""
    script = shared_copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "target_window.py"), "target_window.py")
    events = os.path.join(ROOT, "home", "window.log")
    env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(ROOT, "home"), "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
           "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1"}
    window = subprocess.Popen(as_user(["/usr/bin/python3", script, "corvane-test-window", "#00ff00", events]), env=env)
    check(eventually(lambda: focused_view() == "corvane-test-window", 60), "the Wayland window opened with the keyboard")
    return window


class Scenario:
    """A session bus of the uid's own, the fake portal in one mode on it, and a first start of
    the app in a fresh home on the same bus."""

    def __init__(self, exe, fake, mode):
        self.exe, self.mode = exe, mode
        self.home = os.path.join(ROOT, "home", mode)
        os.makedirs(self.home)
        shutil.chown(self.home, UID, UID)
        config = os.path.join(self.home, "bus.conf")
        with open(config, "w") as f:
            f.write(f"<busconfig><type>session</type><listen>unix:path={self.home}/bus</listen><auth>EXTERNAL</auth>"
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_DATA_HOME": f"{self.home}/.local/share",
                    "XDG_CONFIG_HOME": f"{self.home}/.config", "XDG_CACHE_HOME": f"{self.home}/.cache",
                    "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"],
                    "DISPLAY": os.environ["DISPLAY"], "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0"}
        if "XAUTHORITY" in os.environ:
            self.env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        self.bus = subprocess.Popen(as_user(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"]),
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.fake = subprocess.Popen(as_user(["/usr/bin/python3", fake, mode]), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=self.env, text=True)
        self.said = []
        threading.Thread(target=self.hear_fake, daemon=True).start()
        check(self.fake_says("ready"), f"{mode}: the fake portal owns the portal's name")
        self.log = os.path.join(self.home, "app.log")
        with open(self.log, "wb") as log:
            self.app = subprocess.Popen(as_user([exe]), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=log, env=self.env, start_new_session=True)

    def hear_fake(self):
        for line in self.fake.stdout:
            self.said.append(line.strip())

    def fake_says(self, line, timeout=60):
        """The fake prints each thing it is asked."""
        return eventually(lambda: line in self.said, timeout)

    def tell_fake(self, command):
        self.fake.stdin.write(command + "\n")
        self.fake.stdin.flush()

    def count(self, text):
        return log_count(self.log, text)

    def waits(self, text, what, count=1, timeout=30):
        check(eventually(lambda: self.count(text) >= count, timeout), f"{self.mode}: {what}")

    def toggle(self, how, toggle, view):
        seen = self.count(view)
        toggle()
        self.waits(view, f"{how} toggled the island ({view.split(': ', 1)[1]})", seen + 1)

    def toggles(self, how, toggle):
        self.toggle(how, toggle, "ui: view home → hidden")
        self.toggle(how, toggle, "ui: view hidden → home")

    def second_launch(self):
        seen = self.count(LAUNCHED)
        subprocess.run(as_user([self.exe]), env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.waits(LAUNCHED, "a second launch reached the running island", seen + 1)

    def close(self):
        os.killpg(self.app.pid, 15)
        self.app.wait(timeout=30)
        self.fake.stdin.close()
        self.fake.wait(timeout=30)
        self.bus.terminate()
        self.bus.wait(timeout=30)
        if failures:
            show_log(f"{self.mode}: app log", self.log)


def bound_later(exe, fake):
    s = Scenario(exe, fake, "later")
    try:
        # A first start opens the island with its chooser.
        s.waits("ui: view hidden → home", "the island opened", timeout=120)
        check(s.count(SESSION) == 1, f"later: the session's path was chosen ({SESSION})")
        check(s.fake_says(WISH) and "register kr.corvane.app" in s.said,
              f"later: the app registered and asked for its shortcut in the page's language {s.said}")
        s.waits("페이지가 열기 단축키를 물음: 없음", "the page asked for the label before the desktop answered")
        check(s.count("열기 단축키: 없음") == 1 and s.count("(데스크톱 포털)") == 0,
              "later: nothing is announced while the desktop has not answered")
        s.tell_fake("answer")
        s.waits("열기 단축키: Ctrl+Alt+K (데스크톱 포털)", "the keys the portal bound are announced")
        s.waits("ui: 열기 단축키 → Ctrl+Alt+K", "the page, which had asked before, heard the bound keys")
        check(s.count("ALT+space") == 0 and s.count("Alt + Space") == 0, "later: the wished-for keys are not announced")
        press = lambda: s.tell_fake("activate")
        if SWAY:
            # Folded first, and the keyboard with the window, so that opening visibly takes it.
            s.toggle("a second launch", s.second_launch, "ui: view home → hidden")
            subprocess.run(["swaymsg", '[app_id="corvane-test-window"]', "focus"], capture_output=True, check=True)
            check(eventually(lambda: focused_view() == "corvane-test-window", 10), "later: the window has the keyboard")
            s.toggle("a press of the portal's shortcut", press, "ui: view hidden → home")
            check(eventually(lambda: focused_view() is None, 10), "later: opening took the keyboard from the window")
            s.toggle("a press of the portal's shortcut", press, "ui: view home → hidden")
        else:
            s.toggles("a press of the portal's shortcut", press)
    finally:
        s.close()


def not_bound(exe, fake, mode, why):
    s = Scenario(exe, fake, mode)
    try:
        s.waits("ui: view hidden → home", "the island opened", timeout=120)
        check(s.fake_says(WISH), f"{mode}: the app asked the portal for its shortcut {s.said}")
        if why:
            s.waits(f"데스크톱 포털로 열기 단축키를 못 잡았어요: {why}", "the refusal is logged")
        s.waits("페이지가 열기 단축키를 물음: 없음", "the page was told there is no shortcut")
        check(s.count("열기 단축키: 없음") == 1 and s.count("(데스크톱 포털)") == 0
              and s.count("ui: 열기 단축키 →") == 0, f"{mode}: no shortcut is announced, to the log or the page")
        s.toggles("a second launch", s.second_launch)
    finally:
        s.close()


def main():
    exe = shared_copy(os.path.abspath(sys.argv[1]), "corvane")
    shared_copy(os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "corvane-app.so"), "corvane-app.so")
    fake = shared_copy(os.path.abspath(sys.argv[2]), "fake_shortcuts_portal.py")
    window = open_window() if SWAY else None
    try:
        bound_later(exe, fake)
        not_bound(exe, fake, "refuse", "the shortcut was refused")
        not_bound(exe, fake, "silent", None)
    finally:
        if window:
            window.terminate()
            window.wait(timeout=30)
    finish()


main()
