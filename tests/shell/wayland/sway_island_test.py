"""The island as a layer surface on a headless sway (run under tests/support/with-sway), with a
native Wayland window on the left half of the screen and an X11 window on the right half:
placed at the top centre on every workspace without taking the focus, the empty parts of the
island letting clicks through to both windows, the reveal gesture seen from above both, and a
second launch toggling the island and giving it the keyboard.

Then the shell's window harness, whose page draws a dark box at the island's top-left corner,
grabs the screen the way the capture tool does: the island is not in its picture, while the
probe's grab of the same moment shows it.

usage: sway_island_test.py CORVANE_EXECUTABLE DESKTOP_PROBE ISLAND_HARNESS"""

import itertools
import json
import os
import shutil
import subprocess
import sys

from checks import (Pointer, as_user, build_helper, check, drop_ready, eventually, finish, last_view, log_count,
                    shared_copy, usable_app)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ["SWAY_TEST_ROOT"]
UID = os.environ["SWAY_TEST_UID"]
W, H = 1920, 1080
WAYLAND_COLOUR, X11_COLOUR = (0, 255, 0), (0, 0, 255)


def session_env(**extra):
    env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(ROOT, "home"), "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"],
           "WAYLAND_DISPLAY": os.environ["WAYLAND_DISPLAY"], "DISPLAY": os.environ["DISPLAY"],
           "NO_AT_BRIDGE": "1", "ASAN_OPTIONS": "detect_leaks=0"}
    env.update(extra)
    return env


def shared_dir(name):
    path = os.path.join(ROOT, name)
    os.makedirs(path, exist_ok=True)
    os.chmod(path, 0o755)
    return path


def sway(*args):
    out = subprocess.run(["swaymsg", *args], capture_output=True, text=True, check=True)
    return json.loads(out.stdout) if out.stdout.strip().startswith(("{", "[")) else out.stdout


def views():
    found = []

    def walk(node):
        if node.get("type") in ("con", "floating_con") and node.get("pid"):
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)

    walk(sway("-t", "get_tree"))
    return found


def focused_view():
    return next((v.get("app_id") or (v.get("window_properties") or {}).get("class") for v in views() if v.get("focused")), None)


def screenshot():
    path = os.path.join(ROOT, "home", "shot.png")
    subprocess.run(as_user(["grim", path]), env=session_env(), check=True)
    raw = subprocess.run(["convert", path, "rgb:-"], capture_output=True, check=True).stdout
    return raw


def island_box(raw, rows=300, same_in=None):
    """The box of pixels in the top rows that are not the background under the island's sides
    (the two test windows, or an empty workspace): the island. With same_in, another picture,
    only the pixels alike in both count: where the island is opaque, not its soft shadow, which
    shows whatever lies beneath."""
    background = {WAYLAND_COLOUR, X11_COLOUR, tuple(raw[0:3]), tuple(raw[(W - 1) * 3:W * 3])}
    left, right, top = W, -1, None
    for y in range(rows):
        row = raw[y * W * 3:(y + 1) * W * 3]
        other = same_in[y * W * 3:(y + 1) * W * 3] if same_in else None
        for x in range(0, W, 2):
            px = tuple(row[x * 3:x * 3 + 3])
            if px not in background and (other is None or other[x * 3:x * 3 + 3] == row[x * 3:x * 3 + 3]):
                left, right = min(left, x), max(right, x)
                top = y if top is None else top
    return (left, right, top) if right >= 0 else None


def settled_island(timeout):
    """The island's box once three pictures running, a second apart, show it alike (under load a
    picture can catch the panel half drawn, and a stalled web process the same half twice), the
    last picture, and the boxes seen on the way; a None box when it never settled at the top
    within timeout."""
    seen, shots = [], []

    def placed():
        shots[:] = [screenshot()]
        box = island_box(shots[0])
        seen.append(box)
        whole = box and box[2] <= 1 and 400 < box[1] - box[0] < 1180
        return box if whole and len(seen) >= 3 and seen[-3] == seen[-2] == box else None

    return eventually(placed, timeout, 1.0), shots[0] if shots else b"", seen


def read_ppm(path):
    with open(path, "rb") as f:
        [f.readline() for _ in range(3)]
        return f.read()


def check_capture_leaves_island_out(probe, home):
    harness = shared_copy(sys.argv[3], "island_harness")
    harness_home = os.path.join(home, "harness")
    shot = os.path.join(harness_home, "grab.ppm")
    env = session_env(HOME=harness_home, CORVANE_HARNESS_GRAB=shot)
    os.makedirs(harness_home)
    shutil.chown(harness_home, int(UID), int(UID))
    log_path = os.path.join(ROOT, "harness.log")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(as_user(["dbus-run-session", "--", harness]), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log, env=env, start_new_session=True)
    try:
        dark = (0x11, 0x11, 0x11)
        at = lambda raw, x, y: tuple(raw[(y * W + x) * 3:(y * W + x) * 3 + 3])
        # The harness island sits at x 370..1550; its page's box covers its first 200 x 100.
        check(eventually(lambda: at(screenshot(), 470, 50) == dark, 60, 0.5), "the harness island is drawn")
        plain = os.path.join(home, "plain.ppm")
        subprocess.run(as_user([probe, "grab", plain]), env=session_env(), check=True)
        check(at(read_ppm(plain), 470, 50) == dark, "a grab without the island's cover shows the island")
        with open(shot + ".go", "w"):
            pass
        check(eventually(lambda: log_count(log_path, "harness: grabbed"), 60), "the harness grabbed the screen")
        check(at(read_ppm(shot), 470, 50) == WAYLAND_COLOUR, "the capture leaves the island out")
        check(eventually(lambda: at(screenshot(), 470, 50) == dark, 30, 0.5), "the island is drawn again after the grab")
    finally:
        os.killpg(proc.pid, 15)
        proc.wait(timeout=30)


def main():
    exe = usable_app(os.path.abspath(sys.argv[1]))
    probe = shared_copy(sys.argv[2], "desktop_probe")
    pointer_exe = build_helper("pointer.c", "virtual-pointer.xml")
    home = os.path.join(ROOT, "home")
    clicks = {name: os.path.join(home, f"{name}.log") for name in ("wayland", "x11")}

    dropped = os.path.join(home, "dropped file.txt")
    with open(dropped, "w") as f:
        f.write("dragged onto the island\n")
    shutil.chown(dropped, int(UID), int(UID))
    # The windows' script too, from where the uid can read it.
    window_script = shared_copy(os.path.join(HERE, "target_window.py"), mode=0o644)
    targets = []
    for name, backend, colour in (("wayland", "wayland", "#00ff00"), ("x11", "x11", "#0000ff")):
        drag = [dropped] if name == "wayland" else []
        targets.append(subprocess.Popen(
            as_user(["/usr/bin/python3", window_script, f"corvane-test-{name}", colour,
                     clicks[name], *drag]), env=session_env(GDK_BACKEND=backend)))
        check(eventually(lambda: os.path.exists(clicks[name]) and log_count(clicks[name], "ready")),
              f"the {name} window opened")
    check(eventually(lambda: len(views()) == 2), "both windows are in the compositor's tree")
    halves = {v.get("app_id") or v["window_properties"]["class"]: v["rect"] for v in views()}
    print("windows:", halves, flush=True)
    before_focus = focused_view()

    app_log = os.path.join(ROOT, "app.log")
    app_home = os.path.join(home, "app")
    app_env = session_env(HOME=app_home, XDG_DATA_HOME=f"{app_home}/.local/share",
                          XDG_CONFIG_HOME=f"{app_home}/.config", XDG_CACHE_HOME=f"{app_home}/.cache")
    with open(app_log, "wb") as log:
        app = subprocess.Popen(as_user(["dbus-run-session", "--", exe]), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=log, env=app_env, start_new_session=True)
    pointer = None
    try:
        check(eventually(lambda: log_count(app_log, "ui: 페이지 시작"), 120), "the island's page started")
        check(log_count(app_log, "화면 세션: Wayland (layer shell)") == 1, "the layer-shell session was chosen")
        check(log_count(app_log, "열기 단축키: 없음") == 1 and log_count(app_log, "Alt + Space") == 0,
              "no shortcut is announced")

        # A first start opens the island on its welcome panel, which hangs from the top edge.
        check(eventually(lambda: log_count(app_log, "ui: view hidden → home"), 60), "the island opened")

        box, _, seen_boxes = settled_island(30)
        print("island box:", box, "last seen:", seen_boxes[-3:], flush=True)
        check(box is not None and abs((box[0] + box[1]) / 2 - W / 2) <= 4, "the island sits at the top centre of the output")
        check(focused_view() == before_focus, f"appearing took no focus (still {before_focus})")
        probe_path = os.path.join(home, "probe.ppm")
        grabbed = subprocess.run(as_user([probe, "grab", probe_path]), env=session_env(), capture_output=True, text=True)
        check(grabbed.returncode == 0, f"the capture grabbed the screen {grabbed.stderr.strip()}")
        if grabbed.returncode == 0:
            with open(probe_path, "rb") as f:
                head = [f.readline() for _ in range(3)]
                mine = f.read()
            check(head[1].split() == [b"1920", b"1080"], "the capture is the whole output")
            at = lambda raw, x, y: tuple(raw[(y * W + x) * 3:(y * W + x) * 3 + 3])
            check(at(mine, 200, 800) == WAYLAND_COLOUR and at(mine, 1700, 800) == X11_COLOUR,
                  "the capture shows the Wayland and the X11 window")
            theirs = screenshot()
            # Compared beside the island's window (x 370..1550, y 0..520): the welcome panel may
            # still be moving between the two pictures on a loaded machine.
            beside = [i for i in range(0, len(mine), 3 * 97)
                      if not (370 <= (i // 3) % W < 1550 and (i // 3) // W < 520)]
            same = sum(1 for i in beside if mine[i:i + 3] == theirs[i:i + 3])
            check(same >= 0.99 * len(beside), f"the capture matches grim's picture ({same} of {len(beside)} samples alike)")
        # Both workspaces read afresh, each settled, and compared where the island is opaque: its
        # shadow shows what lies beneath (the windows here, an empty workspace there), and the
        # first picture above may have caught the opening, whose clip hides the shadow.
        sway("workspace", "2")
        on_two, two, _ = settled_island(30)
        sway("workspace", "1")
        on_one, one, _ = settled_island(30)
        both = island_box(two, same_in=one) if on_two and on_one else None
        print("on workspace 2:", on_two, "on workspace 1:", on_one, "alike in both:", both, flush=True)
        check(both is not None and both[2] <= 1 and 400 < both[1] - both[0] < 1180
              and abs((both[0] + both[1]) / 2 - W / 2) <= 4,
              f"the island is on the second workspace too, the same at the top centre ({both})")

        pointer = Pointer(as_user([pointer_exe]), session_env())
        # The island window spans x 370..1550 and y 0..520; its page draws only near the top.
        for name, (x, y) in (("wayland", (450, 420)), ("x11", (1470, 420))):
            seen = log_count(clicks[name], "press")
            pointer.click(x, y)
            check(eventually(lambda: log_count(clicks[name], "press") > seen, 30),
                  f"a click on an empty part of the island reached the {name} window")

        # The paste keys reach the focused Wayland window through the virtual keyboard.
        pointer.click(450, 900)
        check(eventually(lambda: focused_view() == "corvane-test-wayland", 30), "the Wayland window has the focus")
        pasted = subprocess.run(as_user([probe, "paste"]), env=session_env(), capture_output=True, text=True)
        check(pasted.returncode == 0, f"the paste keys were sent {pasted.stderr.strip()}")
        if not eventually(lambda: log_count(clicks["wayland"], "key v ctrl"), 30):
            print("keys seen:", [k for k in open(clicks["wayland"]).read().splitlines() if k.startswith("key")])
            check(False, "Ctrl+V reached the Wayland window")

        # A copy made in a Wayland app reaches the clipboard watch without the keyboard focus.
        watcher = subprocess.Popen(as_user([probe, "clip"]), env=session_env(), stdout=subprocess.PIPE, text=True)
        check(watcher.stdout.readline().strip() == "ready", "the clipboard watch listens")
        subprocess.run(as_user(["wl-copy", "복사한 글 copied"]), env=session_env(), check=True, timeout=30)
        try:
            heard = watcher.communicate(timeout=30)[0]
        except subprocess.TimeoutExpired:
            watcher.kill()
            heard = watcher.communicate()[0]
        check("clip own=0 private=0 text=복사한 글 copied" in heard, f"the clipboard watch heard the copy ({heard.strip()})")

        # Corvane's own copy reaches a Wayland app.
        copier = subprocess.Popen(as_user([probe, "copy", "섬에서 복사 island copy"]), env=session_env(),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(copier.stdout.readline().strip() == "heard own=1", "the clipboard watch knows its own copy")
        check(copier.stdout.readline().strip() == "ready", "the copy was made")
        got = subprocess.run(as_user(["wl-paste", "-n"]), env=session_env(), capture_output=True, text=True, timeout=30)
        check(got.stdout == "섬에서 복사 island copy", f"a Wayland app pastes the copy ({got.stdout!r} {got.stderr.strip()})")
        copier.communicate(timeout=30)

        def launch_again(what, view_line):
            seen_launch = log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요")
            seen_view = log_count(app_log, view_line)
            subprocess.run(as_user([exe]), env=app_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            check(eventually(lambda: log_count(app_log, "이미 켜져 있어서 떠 있는 섬을 불러요") > seen_launch, 60),
                  f"a second launch reached the running island ({what})")
            check(eventually(lambda: log_count(app_log, view_line) > seen_view, 60), f"the second launch {what}")

        before = focused_view()
        launch_again("folded the island", "→ hidden")
        check(eventually(lambda: focused_view() == before, 30), "the folded island left the keyboard where it was")
        launch_again("opened the island", "ui: view hidden → home")
        check(eventually(lambda: focused_view() is None, 30), "the second launch gave the island the keyboard")
        launch_again("folded the island", "ui: view home → hidden")
        check(eventually(lambda: focused_view() == before, 30), "folding handed the keyboard back")

        for name, x in (("wayland", 900), ("x11", 1020)):
            # Each reveal starts from the folded island: the one before folds by itself once
            # the pointer has gone.
            check(eventually(lambda: last_view(app_log) == "hidden", 60), "the island is folded")
            seen = log_count(app_log, "reveal: hover")
            pointer.move(x, 400)
            pointer.move(x, 1)
            check(eventually(lambda: log_count(app_log, "reveal: hover") > seen, 30),
                  f"resting at the top edge from above the {name} window reveals the island")
            pointer.move(x, 700)
        check(eventually(lambda: focused_view() is not None, 30), "leaving the island handed the keyboard back")

        # A file dragged from the Wayland window up to the strip opens the top zone to the drop,
        # so it can be dropped lower down, where the strip alone would have let it fall through.
        pointer.move(200, 700)
        pointer.send("press")
        pointer.move(200, 600)
        check(eventually(lambda: log_count(clicks["wayland"], "drag begin"), 30), "the Wayland window began a drag")
        pointer.move(960, 3)
        check(eventually(lambda: log_count(app_log, "reveal: file drag"), 30), "the drag over the strip reached the island")
        # A hand holding a drag never rests quite still: the compositor gives a drag back to a
        # surface that grew under it at the pointer's next move.
        lows = itertools.cycle([150, 151])

        def held():
            pointer.move(700, next(lows))
            return eventually(lambda: drop_ready(app_log, clicks["wayland"]), 1)

        check(eventually(held, 30, 0), "the island holds the drag below the strip")
        pointer.send("release")
        check(eventually(lambda: log_count(app_log, "drag drop (1개) on island"), 30),
              "the file was dropped on the island below the strip")
    finally:
        if pointer:
            pointer.close()
        os.killpg(app.pid, 15)
        app.wait(timeout=30)
    # The windows stay for the harness; they end with the compositor whatever happens.
    check_capture_leaves_island_out(probe, home)
    for t in targets:
        t.terminate()
        t.wait(timeout=10)
    finish(("app log", app_log), ("the Wayland window's log", clicks["wayland"]))


if __name__ == "__main__":
    main()
