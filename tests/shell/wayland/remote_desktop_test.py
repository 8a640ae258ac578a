"""The paste shortcut through the RemoteDesktop portal, against a fake portal on this test's own
session bus (run it under dbus-run-session): the keys arrive in order on one session kept for
the run (a new one when the user stopped it), a refusal or a silent desktop gives "unavailable" once and is not asked again, keys the
portal refuses are never reported as sent, and the restore token is kept 0600 and handed back
on the next run where the portal's version offers it.

usage: remote_desktop_test.py DESKTOP_PROBE"""

import os
import stat
import subprocess
import sys
import tempfile
import time

from checks import check, finish
from fake_portal import CTRL_DOWN, CTRL_UP, SHORTCUT, V_DOWN, FakePortal

PROBE = sys.argv[1]


def pastes(data_home, count, deadline_ms=20000):
    """The probe's outcomes of `count` pastes in one process, and how long they took."""
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    begun = time.monotonic()
    done = subprocess.run([PROBE, "paste-portal", str(count), str(deadline_ms)], env=env, capture_output=True,
                          text=True, timeout=120)
    return done.stdout.split(), time.monotonic() - begun


def token_file(data_home):
    return os.path.join(data_home, "kr.corvane.app", "remote-desktop-token")


def main():
    with tempfile.TemporaryDirectory(prefix="corvane-portal-") as folder:
        # Allowed: two pastes, one session; the token of a persistent session kept for the next run.
        data_home = os.path.join(folder, "persist")
        portal = FakePortal("accept", 2, folder)
        try:
            said, _ = pastes(data_home, 2)
            check(said == ["sent", "sent"], f"both pastes were sent ({said})")
            check(portal.keys() == SHORTCUT * 2, f"Ctrl down, V down, V up, Ctrl up arrived twice ({portal.keys()})")
            check(len(portal.calls("CreateSession")) == 1 and len(portal.calls("Start")) == 1,
                  "the second paste reused the session")
            chosen = portal.calls("SelectDevices")[0]["options"]
            check(chosen.get("types") == 1 and chosen.get("persist_mode") == 2 and "restore_token" not in chosen,
                  f"the first run asked for a keyboard that stays allowed ({chosen})")
            path = token_file(data_home)
            check(os.path.exists(path) and open(path).read() == "tok-1", "the restore token was kept")
            check(os.path.exists(path) and stat.S_IMODE(os.stat(path).st_mode) == 0o600, "the token file is 0600")
            said, _ = pastes(data_home, 1)
            chosen = portal.calls("SelectDevices")[-1]["options"]
            check(said == ["sent"] and chosen.get("restore_token") == "tok-1",
                  f"the next run handed the token back ({chosen})")
            check(open(path).read() == "tok-2", "the new token replaced the spent one")
        finally:
            portal.close()

        # A portal that cannot remember approvals is asked for none, and no token is written.
        data_home = os.path.join(folder, "plain")
        portal = FakePortal("accept", 1, folder)
        try:
            said, _ = pastes(data_home, 1)
            chosen = portal.calls("SelectDevices")[0]["options"]
            check(said == ["sent"] and "persist_mode" not in chosen and "restore_token" not in chosen,
                  f"a version 1 portal got no persistence options ({said} {chosen})")
            check(not os.path.exists(token_file(data_home)), "no token file without persistence")
        finally:
            portal.close()

        # Refused, silent or missing: unavailable, and the desktop is not asked again in the run.
        for mode, deadline_ms in (("refuse", 20000), ("silent", 1500), ("absent", 20000)):
            portal = FakePortal(mode, 2, folder)
            try:
                said, took = pastes(os.path.join(folder, mode), 2, deadline_ms)
                check(said == ["unavailable", "unavailable"], f"{mode}: both pastes unavailable ({said})")
                check(portal.keys() == [], f"{mode}: no key was sent")
                starts = len(portal.calls("Start"))
                check(starts == (0 if mode == "absent" else 1), f"{mode}: the desktop was asked at most once ({starts})")
                if mode == "silent":
                    check(took < 60, f"silent: the paste gave up at its deadline ({took:.1f} s)")
                    check(len(portal.calls("Request.Close")) == 1, "silent: the unanswered question was withdrawn")
                if mode == "refuse":
                    check(len(portal.calls("Session.Close")) == 1, "refuse: the half-made session was closed")
            finally:
                portal.close()

        # A session the user stopped from the desktop: the next paste opens a new one.
        portal = FakePortal("revoke", 1, folder)
        try:
            said, _ = pastes(os.path.join(folder, "revoke"), 2)
            check(said == ["sent", "sent"], f"revoked: the paste after the stop was sent too ({said})")
            check(len(portal.calls("Start")) == 2, "revoked: a new session was started")
            check(portal.keys()[-4:] == SHORTCUT, f"revoked: the shortcut went whole to the new session ({portal.keys()})")
        finally:
            portal.close()

        # Keys the portal refuses are not "sent", and Control is not left held down.
        portal = FakePortal("keys-fail", 2, folder)
        try:
            said, _ = pastes(os.path.join(folder, "keys"), 1)
            check(said == ["keys_failed"], f"refused keys are reported as failed ({said})")
            check(portal.keys()[:2] == [CTRL_DOWN, V_DOWN] and portal.keys()[-1] == CTRL_UP,
                  f"Control was let go after the refused letter ({portal.keys()})")
        finally:
            portal.close()
    finish()


main()
