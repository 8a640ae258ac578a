"""The island on a headless mutter (GNOME's compositor, no layer surfaces; run under
tests/support/with-mutter): the app takes the XWayland path, announces no toggle shortcut
(Alt+Space is GNOME's own window-menu key, and an X grab would miss keys typed into Wayland
windows), and a second launch toggles the island and gives it the focus.

usage: mutter_island_test.py CORVANE_EXECUTABLE"""

import os
import shutil
import subprocess
import sys

from checks import check, eventually, failures

ROOT = os.environ["MUTTER_TEST_ROOT"]
UID = os.environ["MUTTER_TEST_UID"]


def as_user(argv):
    return ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", *argv]


def log_count(path, text):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace").count(text)


def usable_app(exe):
    """The app and its module where the uid can run them."""
    bin_dir = os.path.join(ROOT, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    os.chmod(bin_dir, 0o755)
    for f in (exe, os.path.join(os.path.dirname(exe), "corvane-app.so")):
        shutil.copy2(f, bin_dir)
        os.chmod(os.path.join(bin_dir, os.path.basename(f)), 0o755)
    return os.path.join(bin_dir, "corvane")


def active_window_name(env):
    root = subprocess.run(as_user(["xprop", "-root", "_NET_ACTIVE_WINDOW"]), env=env, capture_output=True, text=True)
    window = root.stdout.split()[-1] if root.stdout.strip() else ""
    if not window.startswith("0x") or window == "0x0":
        return None
    name = subprocess.run(as_user(["xprop", "-id", window, "WM_NAME"]), env=env, capture_output=True, text=True)
    return name.stdout.strip()


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    app_home = os.path.join(ROOT, "home", "app")
    os.makedirs(app_home)
    shutil.chown(app_home, int(UID), int(UID))
    env = {"PATH": "/usr/bin:/bin", "HOME": app_home, "XDG_DATA_HOME": f"{app_home}/.local/share",
           "XDG_CONFIG_HOME": f"{app_home}/.config", "XDG_CACHE_HOME": f"{app_home}/.cache",
           "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"],
           "DISPLAY": os.environ["DISPLAY"], "XAUTHORITY": os.environ["XAUTHORITY"], "NO_AT_BRIDGE": "1",
           "ASAN_OPTIONS": "detect_leaks=0"}
    app_log = os.path.join(ROOT, "app.log")
    with open(app_log, "wb") as log:
        app = subprocess.Popen(as_user(["dbus-run-session", "--", exe]), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=log, env=env, start_new_session=True)
    try:
        check(eventually(lambda: log_count(app_log, "ui: view hidden → home"), 120), "the island opened")
        check(log_count(app_log, "화면 세션: XWayland") == 1, "the XWayland path was chosen")
        check(log_count(app_log, "열기 단축키: 없음") == 1 and log_count(app_log, "Alt + Space") == 0,
              "no shortcut is announced")
        seen = log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요")
        subprocess.run(as_user([exe]), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        check(eventually(lambda: log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요") > seen, 20),
              "a second launch reached the running island")
        check(eventually(lambda: log_count(app_log, "ui: view home → hidden"), 20), "the second launch toggled the island")
        check(eventually(lambda: active_window_name(env) == 'WM_NAME(STRING) = "Corvane"', 10),
              "the second launch gave the island the focus")
    finally:
        os.killpg(app.pid, 15)
        app.wait(timeout=30)
    if failures:
        print("app log:\n" + open(app_log, "rb").read().decode(errors="replace")[-4000:], flush=True)
        sys.exit(1)


main()
