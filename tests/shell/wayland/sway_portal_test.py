"""The screen through the desktop's Screenshot portal, on a headless sway (run under
tests/support/with-sway): Debian's xdg-desktop-portal with its wlroots backend, on a session bus
of the test's own, hands the probe a picture of the screen with the window below in it, the
same picture grim takes, and the probe deletes the file the portal handed over.

The wlroots backend always writes /tmp/out.png: the test runs in a mount namespace of its own
(unshare -m) and puts a folder of its own over /tmp, so nothing lands in the machine's /tmp; what it
runs from the checkout is copied out of the way first, as the checkout may itself lie in /tmp.

usage: unshare -m --propagation private sway_portal_test.py DESKTOP_PROBE"""

import os
import subprocess
import sys

from checks import as_user, check, eventually, finish, shared_copy

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["SWAY_TEST_ROOT"]
UID = os.environ["SWAY_TEST_UID"]
W, H = 1920, 1080
GREEN = (0, 255, 0)


def private_tmp():
    """A folder of the test's own over /tmp, with the compositor's folder (which lies in /tmp)
    still reachable at its old path."""
    tmp = os.path.join(ROOT, "tmp")
    os.makedirs(os.path.join(tmp, os.path.basename(ROOT)))
    os.chmod(tmp, 0o1777)
    subprocess.run(["mount", "--bind", ROOT, os.path.join(tmp, os.path.basename(ROOT))], check=True)
    subprocess.run(["mount", "--rbind", tmp, "/tmp"], check=True)


def session_env(**extra):
    env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(ROOT, "home"), "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
           "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0"}
    env.update(extra)
    return env


# The portal and its backend on a bus of their own, then the probe's grab through them.
PORTAL_SESSION = """
pipewire >"$HOME/pipewire.log" 2>&1 &
# The backend ends at once when PipeWire (for screen casts) is not there yet. A loaded machine may
# take long to start each; one that is not up within a minute is named.
for _ in $(seq 600); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || echo "portal session: PipeWire did not start within 60 s"
/usr/libexec/xdg-desktop-portal-wlr -r >"$HOME/xdpw.log" 2>&1 &
timeout 60 gdbus wait --session org.freedesktop.impl.portal.desktop.wlr || echo "portal session: no wlroots backend within 60 s"
/usr/libexec/xdg-desktop-portal -r >"$HOME/xdp.log" 2>&1 &
timeout 60 gdbus wait --session org.freedesktop.portal.Desktop || echo "portal session: no portal within 60 s"
"$@"
"""


def grim(home):
    """The screen as grim sees it, RGB rows."""
    png = os.path.join(home, "grim.png")
    subprocess.run(as_user(["grim", png]), env=session_env(), check=True)
    raw = subprocess.run(["convert", png, "rgb:-"], capture_output=True, check=True).stdout
    os.unlink(png)
    return raw


def read_ppm(path):
    with open(path, "rb") as f:
        head = [f.readline() for _ in range(3)]
        return head[1].split(), f.read()


def main():
    # Copied into the compositor's folder first: a checkout under /tmp (a clean clone there) is
    # out of sight once the folder of the test's own lies over /tmp.
    probe = shared_copy(sys.argv[1])
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    private_tmp()
    home = os.path.join(ROOT, "home")
    clicks = os.path.join(home, "window.log")
    window = subprocess.Popen(as_user(["/usr/bin/python3", window_script, "corvane-test-wayland", "#00ff00", clicks]),
                              env=session_env(GDK_BACKEND="wayland"))
    session = None
    try:
        check(eventually(lambda: os.path.exists(clicks) and "ready" in open(clicks).read()), "the window opened")
        at = lambda raw, x, y: tuple(raw[(y * W + x) * 3:(y * W + x) * 3 + 3])
        check(eventually(lambda: at(grim(home), 960, 540) == GREEN, 30, 0.5), "grim sees the window drawn")
        mine_path = os.path.join(home, "portal.ppm")
        session = subprocess.Popen(
            as_user(["dbus-run-session", "--", "sh", "-c", PORTAL_SESSION, "portal-session", probe, "grab-portal",
                     mine_path]),
            env=session_env(XDG_CURRENT_DESKTOP="sway"), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        out = session.communicate(timeout=240)[0].decode(errors="replace")
        check(session.returncode == 0, "the probe grabbed the screen through the portal")
        if session.returncode != 0:
            print(out[-4000:], flush=True)
        if session.returncode == 0:
            size, mine = read_ppm(mine_path)
            check(size == [b"1920", b"1080"], f"the picture is the whole output ({size})")
            check(at(mine, 960, 540) == GREEN and at(mine, 100, 1000) == GREEN, "the picture shows the window below")
            theirs = grim(home)
            samples = range(0, min(len(mine), len(theirs)), 3 * 97)
            same = sum(1 for i in samples if mine[i:i + 3] == theirs[i:i + 3])
            check(same >= 0.99 * len(samples), f"the picture matches grim's ({same} of {len(samples)} samples alike)")
        left = sorted(n for n in os.listdir("/tmp") if n != os.path.basename(ROOT))
        check(left == [], f"the file the portal handed over was deleted (left in /tmp: {left})")
    finally:
        if session and session.poll() is None:
            os.killpg(session.pid, 15)
            session.wait(timeout=30)
        elif session:
            # pipewire and the portals outlive the bus's shell; they go with its process group.
            try:
                os.killpg(session.pid, 15)
            except ProcessLookupError:
                pass
        window.terminate()
        window.wait(timeout=10)
    finish(*((log, os.path.join(home, log)) for log in ("xdpw.log", "xdp.log")))


main()
