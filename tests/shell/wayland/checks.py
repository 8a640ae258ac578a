"""What the compositor tests share: checks that are printed and gathered, a poll, the logs they
read, running as the compositor's unprivileged uid, and the pointer helpers' line protocol."""

import os
import re
import shutil
import subprocess
import sys
import time

# Set by tests/support/with-sway, with-mutter, with-kwin, with-weston or with-x11-mutter: the
# desktop's temporary folder and the uid its clients run as.
COMPOSITORS = ("SWAY", "MUTTER", "KWIN", "WESTON", "X11")
ROOT = next((os.environ[f"{c}_TEST_ROOT"] for c in COMPOSITORS if f"{c}_TEST_ROOT" in os.environ), None)
UID = next((os.environ[f"{c}_TEST_UID"] for c in COMPOSITORS if f"{c}_TEST_UID" in os.environ), None)

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def log_text(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


def log_count(path, text):
    return log_text(path).count(text)


def last_view(path):
    """The view the page last moved to ("ui: view A → B" gives B), or None."""
    moves = re.findall(r"ui: view \S+ → (\S+)", log_text(path))
    return moves[-1] if moves else None


def source_said(source_log):
    """The actions the drag's source was offered, in order, for its latest drag only: an earlier
    drag's last word means nothing."""
    source = log_text(source_log)
    return re.findall(r"drag action (\d+)", source[max(source.rfind("drag begin"), 0):])


def drop_ready(app_log, source_log):
    """Whether a file dragged over the island can be let go: the page's last word on the drag is
    that it entered, it shows the drop card, and the island told the drag's source (the test
    window, which logs "drag action N") that it takes the drop; let go before that and the
    compositor cancels the drop. The page hears the drag before the source does."""
    said = re.findall(r"ui: drag (enter|leave)", log_text(app_log))
    actions = source_said(source_log)
    return bool(said) and said[-1] == "enter" and last_view(app_log) == "drop" and bool(actions) and actions[-1] != "0"


def show_log(title, path, tail=4000):
    if os.path.exists(path):
        print(f"{title}:\n" + log_text(path)[-tail:], flush=True)


def finish(*logs):
    """Ends the test: after a failed check, with the end of each (title, path) log and status 1."""
    if failures:
        for title, path in logs:
            show_log(title, path)
        sys.exit(1)


def eventually(fn, timeout=30.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = fn()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def as_user(argv):
    return ["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups", *argv]


def shared_copy(path, name=None, mode=0o755):
    """The file where the uid can read it (a work tree may sit under a root-only folder)."""
    bin_dir = os.path.join(ROOT, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    os.chmod(bin_dir, 0o755)
    copy = os.path.join(bin_dir, name or os.path.basename(path))
    shutil.copy2(path, copy)
    os.chmod(copy, mode)
    return copy


def build_helper(source, protocol, libs=()):
    """Compiles one of the C helpers beside this file, with the client code they share and that
    of the protocol XML it speaks, where the uid can run it; returns its path."""
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = os.path.join(ROOT, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    os.chmod(bin_dir, 0o755)
    stem = os.path.splitext(os.path.basename(protocol))[0]
    xml = protocol if os.path.isabs(protocol) else os.path.join(here, protocol)
    for kind, out in (("client-header", f"{stem}-client.h"), ("private-code", f"{stem}.c")):
        subprocess.run(["wayland-scanner", kind, xml, os.path.join(bin_dir, out)], check=True)
    exe = os.path.join(bin_dir, os.path.splitext(os.path.basename(source))[0])
    subprocess.run(["gcc", "-O2", "-I", bin_dir, "-o", exe, os.path.join(here, source), os.path.join(here, "helper_client.c"),
                    os.path.join(bin_dir, f"{stem}.c"), "-lwayland-client", *libs], check=True)
    os.chmod(exe, 0o755)
    return exe


def own_home(name, env):
    """env with a home of its own (owned by the uid, under the compositor's home) and the XDG
    folders inside it, for one program of the test."""
    home = os.path.join(ROOT, "home", name)
    os.makedirs(home)
    shutil.chown(home, int(UID), int(UID))
    return {**env, "HOME": home, "XDG_DATA_HOME": f"{home}/.local/share", "XDG_CONFIG_HOME": f"{home}/.config",
            "XDG_CACHE_HOME": f"{home}/.cache"}


def start_logged(argv, env, log_path):
    """argv as the uid in a process group of its own, its standard error into log_path."""
    with open(log_path, "wb") as log:
        return subprocess.Popen(as_user(argv), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                env=env, start_new_session=True)


def start_paste_harness(harness, env, log_path):
    """The island harness (tests/shell/island_harness.cpp) as the uid, its log in log_path, on a
    D-Bus session of its own beside a fake RemoteDesktop portal that allows the keyboard and types
    what it is given through env's FAKE_PORTAL_TYPIST, as a desktop's portal does. Returns the
    process and the file whose FILE.go makes the harness paste (see paste)."""
    paste_file = os.path.join(env["HOME"], "paste")
    portal_log = os.path.join(env["HOME"], "portal.log")
    portal = shared_copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py"), mode=0o644)
    # The portal quits when its standard input closes, so a sleep holds it open.
    script = (f"(sleep 100000 | /usr/bin/python3 {portal} accept 1 {portal_log} > {portal_log}.ready) & "
              f"while ! grep -q ready {portal_log}.ready 2>/dev/null; do sleep 0.1; done; exec {harness}")
    proc = start_logged(["dbus-run-session", "--", "sh", "-c", script], {**env, "CORVANE_HARNESS_PASTE": paste_file},
                        log_path)
    return proc, paste_file


def paste(paste_file, log_path, text, timeout=30):
    """Has the harness paste text as the paste tool does; its answer ("ok 붙여 넣었어요.", "error
    …"), or None when it gave none within timeout seconds."""
    said = "harness: paste → "
    seen = log_count(log_path, said)
    with open(paste_file + ".go.tmp", "w") as f:
        f.write(text)
    os.chmod(paste_file + ".go.tmp", 0o666)
    os.rename(paste_file + ".go.tmp", paste_file + ".go")
    if not eventually(lambda: log_count(log_path, said) > seen, timeout):
        return None
    return [line for line in log_text(log_path).splitlines() if said in line][-1].split(said, 1)[1].strip()


def check_pastes(pointer, paste_file, log_path, window_log, box):
    """Two pastes from the harness island while it holds the keyboard, which a press on its page's
    box (at the screen point box) gives it, pressed again while it is missed: each types
    Ctrl+V into the test window, which keeps the keyboard, and says it pasted."""
    def took():
        pointer.click(*box)
        return eventually(lambda: not focused(window_log), 3)

    for turn in (1, 2):
        # Pressed until it takes: a loaded machine can map the harness island well after its page
        # is ready, and a press before lands harmlessly on the window below.
        check(eventually(took, 60, 0), f"a press on the island took the keyboard ({turn}/2)")
        seen_keys = log_count(window_log, "key v ctrl")
        answer = paste(paste_file, log_path, f"붙일 글 {turn}")
        check(answer == "ok 붙여 넣었어요.", f"the paste says it pasted ({answer}, {turn}/2)")
        check(eventually(lambda: log_count(window_log, "key v ctrl") > seen_keys, 10),
              f"Ctrl+V reached the user's window ({turn}/2)")
        check(focused(window_log), f"the user's window kept the keyboard after the paste ({turn}/2)")
        pointer.move(960, 700)


def focused(window_log):
    """Whether a test window (target_window.py) holds the keyboard, by the last of its focus lines."""
    lines = [line.strip() for line in log_text(window_log).splitlines() if line.startswith("focus ")]
    return bool(lines) and lines[-1] == "focus in"


def stop_group(proc):
    """Ends the process group proc leads, and waits for all of it: an app still closing holds its
    single-instance lock, and an app started again meanwhile would hand itself over to it."""
    os.killpg(proc.pid, 15)
    proc.wait(timeout=30)

    def gone():
        try:
            os.killpg(proc.pid, 0)
            return False
        except ProcessLookupError:
            return True
    eventually(gone, 30)


def usable_app(exe):
    """The app and its module where the uid can run them."""
    shared_copy(os.path.join(os.path.dirname(exe), "corvane-app.so"))
    return shared_copy(exe, "corvane")


class Pointer:
    """A pointer helper process: takes "move X Y", "click", "press" and "release" on stdin and
    answers "ok" to each (anything else, or nothing, is its failure)."""

    def __init__(self, argv, env):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise RuntimeError(f"the pointer helper had ended before \"{line}\" (status {self.proc.poll()})") from None
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"the pointer helper failed: {answer or 'it ended'}")

    def move(self, x, y):
        self.send(f"move {x} {y}")

    def key(self, *keysyms):
        self.send("key " + " ".join(hex(k) for k in keysyms))

    def click(self, x, y):
        self.move(x, y)
        time.sleep(0.1)
        self.send("click")

    def close(self):
        # A helper that has already ended (the compositor gone under it) is closed all the same,
        # so that the logs saying why still show.
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        self.proc.wait(timeout=10)


def app_environment(app_home):
    """What the app started as the compositor's uid finds: the compositor's displays, and a home
    and XDG folders of its own under app_home (made here, owned by the uid). Also returns the
    plain environment of the compositor's other clients."""
    os.makedirs(app_home)
    shutil.chown(app_home, int(UID), int(UID))
    base = {"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
            "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "DISPLAY": os.environ["DISPLAY"], "NO_AT_BRIDGE": "1"}
    # weston's XWayland asks for no authority.
    if "XAUTHORITY" in os.environ:
        base["XAUTHORITY"] = os.environ["XAUTHORITY"]
    env = {**base, "HOME": app_home, "XDG_DATA_HOME": f"{app_home}/.local/share",
           "XDG_CONFIG_HOME": f"{app_home}/.config", "XDG_CACHE_HOME": f"{app_home}/.cache",
           "ASAN_OPTIONS": "detect_leaks=0"}
    return env, base


def kwin_client_env(**extra):
    """The environment of a native Wayland client of the headless KWin (tests/support/with-kwin),
    which runs no XWayland and has a session bus of its own; extra adds to it or replaces."""
    return {"PATH": "/usr/bin:/bin", "HOME": os.path.join(ROOT, "home"),
            "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"],
            "GDK_BACKEND": "wayland", "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0", **extra}


def x_property(env, window, name):
    """The value of an X property as xprop prints it after the "=" (or a window's "#"; window
    None: the root's), or None when it is not set."""
    where = ["-root"] if window is None else ["-name", window]
    out = subprocess.run(as_user(["xprop", *where, name]), env=env, capture_output=True, text=True).stdout
    parts = re.split(r"[=#]", out, maxsplit=1)
    return parts[1].strip() if len(parts) == 2 else None


def island_box(env):
    """The island's X window as (x, y, width, height), from xwininfo; None while unmapped."""
    out = subprocess.run(as_user(["xwininfo", "-name", "Corvane"]), env=env, capture_output=True, text=True).stdout
    if "IsViewable" not in out:
        return None
    fields = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            fields[key] = int(value)
    if len(fields) != 4:
        return None
    return tuple(fields[k] for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def window_box(env, name):
    """The top-level X window of the program that named it name (its title and WM_CLASS instance,
    as target_window.py does), as (x, y, width, height) on the screen, from xwininfo's tree;
    None while it is not there. A toolkit's hidden leader window of the same name is passed over."""
    out = subprocess.run(as_user(["xwininfo", "-root", "-tree"]), env=env, capture_output=True, text=True).stdout
    found = re.search(rf'"{re.escape(name)}": \("{re.escape(name)}" "[^"]*"\)\s+(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)', out)
    if not found:
        return None
    width, height, x, y = map(int, found.groups())
    return x, y, width, height


def start_app(exe, env, app_log):
    """The app as the compositor's uid on a session bus of its own, its log in app_log, started
    the first time (it opens its welcome panel)."""
    with open(app_log, "wb") as log:
        return subprocess.Popen(as_user(["dbus-run-session", "--", exe]), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log, env=env, start_new_session=True)


def launch_again(exe, env):
    """A second launch, as the user's key bound to the command would make it. One that the running
    app leaves waiting is a failed check, and the test goes on to say what it saw."""
    try:
        subprocess.run(as_user([exe]), env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        check(False, "a second launch returned within 60 s (the running app never answered it)")


def stop_app(app):
    os.killpg(app.pid, 15)
    app.wait(timeout=30)
