"""The headless desktops the compositor tests and the keyboard bench play the user on (run under
tests/support/with-kwin, with-sway, with-gnome-shell or with-x11-mutter): the clients'
environment, the user's keyboard and mouse (helpers taking "keydown CODE" / "keyup CODE" with
evdev codes, and "move X Y" / "click"; on X11 the server's own XTest), the typist a fake
RemoteDesktop portal types a paste with, and the app's own focus log lines."""

import ctypes
import os
import re
import subprocess
import time

from checks import ROOT, Pointer, as_user, build_helper, eventually, kwin_client_env, log_text, own_home, shared_copy

HERE = os.path.dirname(os.path.abspath(__file__))
HOME = os.path.join(ROOT, "home") if ROOT else None
HELD = re.compile(r"섬이 키보드를 받았어요 \(monotonic ([0-9.]+) ms\)")
DESKTOP = ("kwin" if "KWIN_TEST_ROOT" in os.environ else "sway" if "SWAY_TEST_ROOT" in os.environ
           else "x11" if "X11_TEST_ROOT" in os.environ else "gnome")
VIRTUAL_KEYBOARD = os.path.join(HERE, "..", "..", "..", "src", "platform", "linux", "wayland", "protocols",
                                "virtual-keyboard.xml")


def held_after(app_log, start):
    """When the island first said it holds the keyboard at or after start (monotonic seconds), in
    ms after start; None while it has not."""
    for at in HELD.findall(log_text(app_log)):
        if float(at) >= start * 1000:
            return float(at) - start * 1000
    return None


class Desktop:
    """The desktop the harness started: env, keyboard, pointer, typist (see above)."""

    def __init__(self):
        if DESKTOP == "kwin":
            self.env = kwin_client_env()
            self.typist = build_helper("kwin_input.c", "fake-input.xml")
            helper = Pointer(as_user([self.typist]), self.env)
            self.keyboard = self.pointer = helper
            self.closers = [helper]
        elif DESKTOP == "x11":
            # A window manager on an X server: the app and the user's windows are X clients, and
            # the user's keys and clicks come through XTest as a real keyboard's would.
            self.env = {"PATH": "/usr/bin:/bin", "HOME": HOME, "XDG_RUNTIME_DIR": os.path.join(ROOT, "run"),
                        "DISPLAY": os.environ["DISPLAY"], "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1",
                        "ASAN_OPTIONS": "detect_leaks=0"}
            self.keyboard = self.pointer = XTest()
            self.typist = ""
            self.closers = [self.pointer]
        elif DESKTOP == "sway":
            self.env = {"PATH": "/usr/bin:/bin", "HOME": HOME, "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
                        "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "DISPLAY": os.environ["DISPLAY"],
                        "GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0"}
            keyboard = Pointer(as_user([build_helper("keyboard.c", os.path.abspath(VIRTUAL_KEYBOARD), ["-lxkbcommon"])]),
                               self.env)
            if keyboard.proc.stdout.readline().strip() != "ready":
                raise RuntimeError("the keyboard helper did not start")
            self.keyboard = keyboard
            self.pointer = Pointer(as_user([build_helper("pointer.c", "virtual-pointer.xml")]), self.env)
            self.typist = ""
            self.closers = [keyboard, self.pointer]
        else:
            self.env = {"PATH": "/usr/bin:/bin", "HOME": HOME, "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
                        "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "DISPLAY": os.environ["DISPLAY"],
                        "XAUTHORITY": os.environ["XAUTHORITY"], "GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1",
                        "ASAN_OPTIONS": "detect_leaks=0"}
            script = shared_copy(os.path.join(HERE, "mutter_pointer.py"), mode=0o644)
            helper = Pointer(as_user(["/usr/bin/python3", script]),
                             {**self.env, "DBUS_SESSION_BUS_ADDRESS": os.environ["MUTTER_TEST_BUS"]})
            self.keyboard = self.pointer = helper
            # The portal's typist is mutter's keyboard, reached on mutter's bus, the pointer left alone.
            self.typist = os.path.join(ROOT, "bin", "typist")
            with open(self.typist, "w") as f:
                f.write(f"#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='{os.environ['MUTTER_TEST_BUS']}' exec /usr/bin/python3 "
                        f"{script} keyboard\n")
            os.chmod(self.typist, 0o755)
            self.closers = [helper]
            leave_overview()

    def app_env(self, name="app"):
        """The app's environment, in a home of its own: it picks its session path itself."""
        env = {k: v for k, v in self.env.items() if k != "GDK_BACKEND"}
        return own_home(name, {**env, "FAKE_PORTAL_TYPIST": self.typist})

    def wake_keyboard(self, window_log):
        """Types a key into the user's window (target_window.py, its log window_log) until it
        arrives: a seat whose only keyboard is the test's (GNOME's remote desktop) gives the window
        no keyboard until it is used, and the first key of a fresh one may go while its keymap is
        set up. Whether it arrived."""
        def arrived():
            seen = log_text(window_log).count("key j\n")
            self.keyboard.send("keydown 36")
            self.keyboard.send("keyup 36")
            return eventually(lambda: log_text(window_log).count("key j\n") > seen, 1)
        return eventually(arrived, 20, 0)

    def close(self):
        for helper in self.closers:
            helper.close()

    @staticmethod
    def log_path():
        """Where the harness keeps the compositor's own log."""
        if DESKTOP == "x11":
            return os.environ["MUTTER_X11_LOG"]
        return os.path.join(ROOT, {"kwin": "kwin.log", "sway": "sway.log", "gnome": "mutter.log"}[DESKTOP])


class XTest:
    """The X server's keyboard and pointer through XTest, in this process (no start-up per key),
    taking the helpers' lines: "keydown CODE" / "keyup CODE" (evdev codes, which the server's
    keycodes are 8 above), "move X Y", "click", "press", "release"; key(c) taps a letter or "\\n"."""

    def __init__(self):
        x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.d = x11.XOpenDisplay(None)
        if not self.d:
            raise RuntimeError("no X display")

    def send(self, line):
        word, *args = line.split()
        if word in ("keydown", "keyup"):
            self.xtst.XTestFakeKeyEvent(self.d, int(args[0]) + 8, int(word == "keydown"), 0)
        elif word == "move":
            self.xtst.XTestFakeMotionEvent(self.d, -1, int(args[0]), int(args[1]), 0)
        elif word in ("press", "release"):
            self.xtst.XTestFakeButtonEvent(self.d, 1, int(word == "press"), 0)
        elif word == "click":
            self.xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
            self.xtst.XTestFakeButtonEvent(self.d, 1, 0, 20)
        else:
            raise RuntimeError(f"XTest takes no \"{line}\"")
        self.x11.XSync(self.d, 0)

    def key(self, c):
        name = "Return" if c == "\n" else c
        code = self.x11.XKeysymToKeycode(self.d, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x11.XSync(self.d, 0)

    def move(self, x, y):
        self.send(f"move {x} {y}")

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.1)
        self.send("click")

    def close(self):
        if self.d:
            self.x11.XCloseDisplay(self.d)
            self.d = None


def leave_overview():
    """GNOME Shell starts in its overview, as after a login; a user leaves it first."""
    env = {"PATH": "/usr/bin:/bin", "HOME": HOME, "DBUS_SESSION_BUS_ADDRESS": os.environ["MUTTER_TEST_BUS"]}

    def call(*args):
        return subprocess.run(as_user(["gdbus", "call", "--session", "-d", "org.gnome.Shell", "-o", "/org/gnome/Shell",
                                       "-m", *args]), env=env, capture_output=True, text=True).stdout

    def left():
        call("org.freedesktop.DBus.Properties.Set", "org.gnome.Shell", "OverviewActive", "<false>")
        return eventually(lambda: "false" in call("org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                                                  "OverviewActive"), 5)
    if not eventually(left, 120, 0):
        raise RuntimeError("GNOME Shell did not leave its overview")
