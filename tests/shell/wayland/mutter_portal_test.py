"""The XWayland path of a GNOME session on a headless mutter (run under tests/support/with-mutter
and dbus-run-session): the tools' screen grab and paste keys go to the desktop portals, here a
fake one on the test's own bus. The paste shortcut reaches the portal's keyboard, and none while a
window of the app's own still has the focus; the grab waits for the user to answer the portal's
question and is the picture the portal handed over, which is deleted from the home folder where
a portal saves it and left alone anywhere else.

usage: mutter_portal_test.py DESKTOP_PROBE"""

import os
import subprocess
import sys
import tempfile

from checks import check, finish
from fake_portal import SHORTCUT, FakePortal

PROBE = sys.argv[1]
W, H = 1920, 1080


def picture(path, colour):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", f"{W}x{H}", f"xc:{colour}", f"PNG24:{path}"], check=True)
    return path


def read_ppm(path):
    with open(path, "rb") as f:
        head = [f.readline() for _ in range(3)]
        return head[1].split(), f.read()


def main():
    with tempfile.TemporaryDirectory(prefix="corvane-mutter-portal-") as folder:
        home = os.path.join(folder, "home")
        handed_home = picture(os.path.join(home, "Screenshot.png"), "#00ff00")
        handed_elsewhere = picture(os.path.join(folder, "elsewhere", "Screenshot.png"), "#0000ff")
        # The probe's folders are the test's: its pictures folder is its home's, nothing of the machine's.
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), ASAN_OPTIONS="detect_leaks=0")
        # The first picture comes only after the time GNOME's first-use question may take the
        # user, longer than a grab that does not ask waits.
        portal = FakePortal("accept", 1, folder, [handed_home, handed_elsewhere], screenshot_wait=25)
        try:
            # Keys sent while a window of the app's own has the focus would land there, not in the
            # user's window: none are sent, and the outcome says so.
            held = subprocess.run([PROBE, "paste-over-own"], env=env, capture_output=True, text=True, timeout=120)
            check(held.returncode == 0 and held.stdout.strip() == "focus_elsewhere",
                  f"with its own window focused nothing was typed ({held.stdout.strip()} {held.stderr.strip()})")
            check(portal.keys() == [], f"no key reached the portal's keyboard ({portal.keys()})")
            pasted = subprocess.run([PROBE, "paste"], env=env, capture_output=True, text=True, timeout=120)
            check(pasted.returncode == 0, f"the paste keys were sent through the portal {pasted.stderr.strip()}")
            check(portal.keys() == SHORTCUT, f"Ctrl+V reached the portal's keyboard ({portal.keys()})")

            for n, (handed, colour, deleted) in enumerate(((handed_home, (0, 255, 0), True),
                                                         (handed_elsewhere, (0, 0, 255), False))):
                out = os.path.join(folder, f"grab{n}.ppm")
                grabbed = subprocess.run([PROBE, "grab", out], env=env, capture_output=True, text=True, timeout=120)
                check(grabbed.returncode == 0, f"the grab came through the portal {grabbed.stderr.strip()}")
                if grabbed.returncode == 0:
                    size, raw = read_ppm(out)
                    check(size == [b"1920", b"1080"] and tuple(raw[:3]) == colour and tuple(raw[-3:]) == colour,
                          f"the grab is the picture the portal handed over ({size} {tuple(raw[:3])})")
                where = "the home folder" if deleted else "another folder"
                check(os.path.exists(handed) != deleted,
                      f"the handed file in {where} was {'deleted' if deleted else 'left alone'}")
            asked = [c["options"] for c in portal.calls("Screenshot")]
            check(len(asked) == 2 and all(o.get("interactive") is False for o in asked),
                  f"the portal was asked without the user's help ({asked})")
        finally:
            portal.close()
    finish()


main()
