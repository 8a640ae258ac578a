"""island-shots.py APP MPRIS_PLAYER XPOINT_C XPROBE_C OUT_DIR: the folded island of the real app
under Xvfb (run it through tests/support/with-xvfb), with real sources behind every event: a timer
in reminders.json for the notch, a fake MPRIS player on the session bus for the music pill and card,
a loopback lyrics server for the lyrics, and the Downloads folder for the download pill and file
card. Screenshots of the pill, the music card with lyrics, the notch with the music bubble and a
file card go to OUT_DIR in the dark and the paper theme, to be looked at. A plain X window below
the island stands for the desktop: a click beside a card must reach it, a click on the card must
not. Positions follow the island's fixed geometry on a 1920 px screen (window 1180 px wide at the
top centre)."""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from proc_tree import stop_tree, throwaway_env  # noqa: E402

CENTRE = 960
BUBBLE = (CENTRE + 68, 16)      # the music bubble, 8 px right of the timer notch ("24:50")
LYRICS_BUTTON = (CENTRE + 240 - 10 - 18, 192)   # the player card's lyrics button, right edge
BESIDE = (CENTRE + 360, 100)    # right of a 480 px card, inside the island's window
ON_CARD = (CENTRE - 60, 78)     # the card's title line
AWAY = (200, 150)               # outside the island's window
LRC = "\n".join(f"[00:{s:02d}.00]{text}" for s, text in [
    (0, "The first line of the song"), (3, "A second line sung here"), (6, "Then the third one"),
    (9, "And the fourth line"), (12, "A fifth to end with")])


class Lyrics(http.server.BaseHTTPRequestHandler):
    asked = []

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        Lyrics.asked.append(f"{url.path}?track={query.get('track_name', [''])[0]}")
        hit = {"trackName": query.get("track_name", [""])[0], "syncedLyrics": LRC}
        body = json.dumps(hit if url.path == "/api/get" else [hit]).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    app, player_py, xpoint_c, xprobe_c, out = map(os.path.abspath, sys.argv[1:6])
    os.makedirs(out, exist_ok=True)
    home = tempfile.mkdtemp(prefix="corvane-island-")
    procs = []
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Lyrics)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        env = throwaway_env(home)
        env["CORVANE_TEST_LYRICS_URL"] = f"http://127.0.0.1:{server.server_address[1]}"
        tools = {}
        for name, source in (("xpoint", xpoint_c), ("xprobe", xprobe_c)):
            tools[name] = os.path.join(home, name)
            subprocess.run(["gcc", "-O2", "-o", tools[name], source, "-lX11", "-lXtst"], check=True)
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads)
        os.makedirs(env["XDG_CONFIG_HOME"])
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        data = os.path.join(env["XDG_DATA_HOME"], "kr.corvane.app")
        os.makedirs(data)
        with open(os.path.join(data, "provider.json"), "w") as f:
            json.dump({"provider": "claude"}, f)
        now_ms = int(time.time() * 1000)
        with open(os.path.join(data, "reminders.json"), "w") as f:
            json.dump([{"id": "r1", "label": "Tea", "kind": "timer", "atMs": now_ms + 25 * 60_000,
                        "totalMs": 40 * 60_000}], f)
        cover = os.path.join(home, "cover.png")
        subprocess.run(["convert", "-size", "64x64", "gradient:#c8553d-#2d6a8f", cover], check=True, env=env)

        probe = subprocess.Popen([tools["xprobe"], "0", "0", "1920", "400"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True, env=env)
        procs.append(probe)
        presses = []

        def read_probe():
            for line in probe.stdout:
                presses.append(line.split())
        threading.Thread(target=read_probe, daemon=True).start()

        log_path = os.path.join(home, "app.log")
        with open(log_path, "wb") as log:
            app_proc = subprocess.Popen([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                        env=env, cwd=home, start_new_session=True)
        procs.append(app_proc)

        def log_text():
            with open(log_path, "rb") as f:
                return f.read().decode(errors="replace")

        def shot(name):
            subprocess.run(["import", "-window", "root", "-crop", "1000x300+460+0", os.path.join(out, name)],
                           env=env, check=True)

        def wait_log(text, seen=0, timeout=60.0):
            deadline = time.monotonic() + timeout
            while log_text().count(text) <= seen:
                if app_proc.poll() is not None or time.monotonic() > deadline:
                    shot("island-failed.png")
                    sys.exit(f"island-shots: no '{text}' in the app's log:\n{log_text()}")
                time.sleep(0.1)

        def after(text, action):
            seen = log_text().count(text)
            action()
            wait_log(text, seen)

        def point(x, y, *what):
            # The window takes the mouse once the hover watcher has seen the pointer inside the
            # hit rectangle; a click at once would fall through before that.
            subprocess.run([tools["xpoint"], str(x), str(y)], env=env, check=True)
            time.sleep(0.4)
            subprocess.run([tools["xpoint"], str(x), str(y), *what], env=env, check=True)

        def wait_press(x, y, timeout=10.0):
            deadline = time.monotonic() + timeout
            while ["pressed", str(x), str(y)] not in presses:
                if time.monotonic() > deadline:
                    shot("island-failed.png")
                    sys.exit(f"island-shots: the window below got no click at {x},{y}: {presses}")
                time.sleep(0.05)

        def second_launch():   # toggles the running island
            subprocess.run([app], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=env, cwd=home, timeout=30)

        player = subprocess.Popen(["/usr/bin/python3", player_py, "fakeplayer"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, env=env)
        procs.append(player)
        if player.stdout.readline().strip() != "ready":
            sys.exit("island-shots: the fake player did not start")

        def tell(line):
            player.stdin.write(line + "\n")
            player.stdin.flush()
            player.stdout.readline()

        wait_log("페이지 시작")
        # A saved provider peeks out and folds away; on a slow start the page may not know the
        # provider yet at its first step and unfold with the chooser, which a second launch folds.
        deadline = time.monotonic() + 60
        while "view capsule → hidden" not in log_text() and "view hidden → home" not in log_text():
            if time.monotonic() > deadline:
                sys.exit(f"island-shots: the island neither peeked nor unfolded:\n{log_text()}")
            time.sleep(0.1)
        if "view hidden → home" in log_text():
            second_launch()
            wait_log("view home → hidden")
        time.sleep(1.0)

        for n, theme in enumerate(["dark", "paper"]):
            # A song starts: the music pill, then its card, then the lyrics.
            def play():
                tell(f"track Song {n + 1}|The Band|The Album|215000000|file://{cover}")
                tell("play")
            after("섬 표시: music", play)
            time.sleep(1.8)    # its entrance, slow on a loaded software-rendered display
            shot(f"island-pill-{theme}.png")
            time.sleep(1.9)    # the pill's time; the bubble beside the notch opens the card
            after("섬 표시: music:music:0:1:0", lambda: point(*BUBBLE, "click"))
            time.sleep(2.5)    # the card's entrance, slow on a loaded software-rendered display
            after("섬 표시: music:music:0:1:1", lambda: point(*LYRICS_BUTTON, "click"))
            time.sleep(3.0)
            if f"/api/get?track=Song {n + 1}" not in Lyrics.asked:
                sys.exit(f"island-shots: the lyrics server was not asked for the song: {Lyrics.asked}")
            shot(f"island-music-lyrics-{theme}.png")

            # A click away dismisses the card; the notch with its music bubble stays.
            point(*AWAY, "click")
            wait_press(*AWAY)
            time.sleep(1.2)
            shot(f"island-notch-{theme}.png")

            # A download: its pill while it runs, its file card when done.
            part = os.path.join(downloads, f"report-{theme}.pdf.part")
            after("섬 표시: sys:dl", lambda: open(part, "w").close())
            after("섬 표시: file:file:0:1:0", lambda: os.rename(part, part[:-5]))
            time.sleep(2.5)
            shot(f"island-card-{theme}.png")
            point(*ON_CARD, "click")
            time.sleep(0.5)
            if ["pressed", *map(str, ON_CARD)] in presses:
                sys.exit("island-shots: a click on the card went through to the window below")
            point(*BESIDE, "click")
            wait_press(*BESIDE)

            if theme == "dark":
                # Unfold with a second launch, pick Paper in the settings, fold again.
                seen = log_text().count("→ home")
                second_launch()
                wait_log("→ home", seen)
                time.sleep(1.5)
                point(CENTRE + 300 - 8 - 15 - 1, 18, "click")
                time.sleep(1.2)
                point(CENTRE, 300, "wheel", "3")     # down to the Look group
                time.sleep(1.0)
                point(CENTRE + 115, 214, "click")     # "Paper", the first theme segment
                time.sleep(0.6)
                seen = log_text().count("view home → hidden")
                second_launch()
                wait_log("view home → hidden", seen)
                point(*AWAY, "click")   # the music card, still on the stack, leaves
                time.sleep(1.2)
        for line in log_text().splitlines():
            if "ui: " in line:
                print("island-shots:", line, flush=True)
    finally:
        for p in reversed(procs):
            if p.stdin:
                try:
                    p.stdin.close()
                except OSError:
                    pass
        for p in reversed(procs):
            if p.args[0] == app:
                stop_tree(p)
            else:
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
