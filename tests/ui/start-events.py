"""start-events.py APP: what the real app finds at start-up reaches its real page under Xvfb (run it
through tests/support/with-xvfb and tests/services/with-desktop-buses). A timer that fell due while
the app was closed fires as the app starts, before its page has loaded: the page must still hear
it, and the timer must leave reminders.json. The first power state (UPower's mock, on battery)
comes before the page too: plugging in afterwards must show the charging pill. A to-do file the app cannot use (a member given twice) is set aside: the log says
so and the page shows a notice naming the file it was moved to. The data folder, made open to
others by an earlier version, and the page's storage in it are closed to others. A temporary file
that an earlier run, killed mid-save, left beside a list is swept, and a save past the file size
limit cannot end the app (SIGXFSZ is ignored)."""

import json
import os
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import RealApp  # noqa: E402


def gdbus(*args):
    return subprocess.run(["gdbus", "call", "--system", *args], capture_output=True, text=True, timeout=30)


def upower(*args):
    done = gdbus("--dest", "org.freedesktop.UPower", "--object-path", "/org/freedesktop/UPower", "--method", *args)
    if done.returncode != 0:
        sys.exit(f"start-events: UPower's mock refused {args[0]}: {done.stderr}")


def start_upower_mock():
    """UPower's mock on the private system bus, on battery at 80 %."""
    mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "upower"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while "true" not in gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.UPower").stdout:
        if time.monotonic() > deadline:
            mock.kill()
            sys.exit("start-events: UPower's mock did not come up")
        time.sleep(0.1)
    upower("org.freedesktop.DBus.Mock.SetupDisplayDevice", "2", "1", "80.0", "40.0", "50.0", "0.0", "0", "0", "true",
           "'battery'", "1")
    upower("org.freedesktop.DBus.Properties.Set", "org.freedesktop.UPower", "OnBattery", "<true>")
    return mock


def main():
    app_path = os.path.abspath(sys.argv[1])
    mock = start_upower_mock()
    try:
        check(app_path)
    finally:
        mock.terminate()
        mock.wait()


def check(app_path):
    with RealApp(app_path, None, "start-events") as app:
        now_ms = int(time.time() * 1000)
        app.save_data("provider.json", {"provider": "claude"})
        app.save_data("reminders.json", [
            {"id": "r1", "label": "Tea", "kind": "timer", "atMs": now_ms - 60_000, "totalMs": 5 * 60_000},
            {"id": "r2", "label": "Later", "kind": "timer", "atMs": now_ms + 3_600_000, "totalMs": 3_600_000}])
        damaged = '[{"id":"t1","text":"milk","text":"bread","done":false,"createdMs":1}]'
        with open(os.path.join(app.data, "todos.json"), "w") as f:
            f.write(damaged)
        ended = subprocess.Popen(["/bin/true"])
        ended.wait()
        left_behind = os.path.join(app.data, f".todos.json.{ended.pid}-7.tmp")
        with open(left_behind, "w") as f:
            f.write("[")
        app.launch()
        app.wait_log("페이지 시작")
        app.wait_log("알림 끝: Tea")

        def left():
            with open(os.path.join(app.data, "reminders.json")) as f:
                return [r["id"] for r in json.load(f)]
        app.wait_until("the fired timer gone from reminders.json", lambda: left() == ["r2"])
        print("start-events: the timer due at start reached the page and left the file", flush=True)

        app.wait_log("ui: 상태 알림: todos.json을 읽지 못해 todos.json.bad(으)로 옮겨 두고 빈 목록으로 시작했어요")
        if "todos.json: 목록으로 읽을 수 없는 내용이에요" not in app.log_text():
            app.fail("the set-aside to-do file was not logged")
        with open(os.path.join(app.data, "todos.json.bad")) as f:
            if f.read() != damaged:
                app.fail("todos.json.bad does not hold the file the app could not use")
        print("start-events: the unusable to-do file was set aside, logged and shown", flush=True)

        def mode(path):
            return stat.S_IMODE(os.lstat(path).st_mode)
        webview = os.path.join(app.data, "webview")
        app.wait_until("the page's storage folder", lambda: os.path.isdir(webview))
        for path, want in [(app.data, 0o700), (webview, 0o700), (os.path.join(app.data, "todos.json"), 0o600)]:
            if mode(path) != want:
                app.fail(f"{path} has mode {mode(path):o}, not {want:o}")
        print("start-events: the data folder and the page's storage are the user's alone", flush=True)

        if os.path.exists(left_behind):
            app.fail("the temporary file a killed save left behind is still there")
        with open(f"/proc/{app.proc.pid}/status") as f:
            ignored = int(next(line for line in f if line.startswith("SigIgn:")).split()[1], 16)
        if not ignored & (1 << (25 - 1)):   # SIGXFSZ
            app.fail("the app does not ignore SIGXFSZ")
        print("start-events: the stale temporary was swept and SIGXFSZ is ignored", flush=True)

        # Pills show on the folded island: a saved provider peeks out and folds away first (on a
        # slow start the page may unfold with the chooser instead, which a second launch folds).
        app.wait_until("the island peeking or unfolding",
                       lambda: "view capsule → hidden" in app.log_text() or "view hidden → home" in app.log_text())
        if "view hidden → home" in app.log_text() and "view home → hidden" not in app.log_text():
            app.second_launch()
            app.wait_log("view home → hidden")
        upower("org.freedesktop.DBus.Properties.Set", "org.freedesktop.UPower", "OnBattery", "<false>")
        app.wait_log("섬 표시: sys:power")
        print("start-events: plugging in after the start shows the charging pill", flush=True)


if __name__ == "__main__":
    main()
