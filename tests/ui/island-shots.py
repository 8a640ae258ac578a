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
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_app import RealApp  # noqa: E402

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
    app_path, player_py, xpoint_c, xprobe_c, out = map(os.path.abspath, sys.argv[1:6])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Lyrics)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    helpers = []
    try:
        with RealApp(app_path, out, "island-shots", {"xpoint": xpoint_c, "xprobe": xprobe_c},
                     crop="1000x300+460+0") as app:
            try:
                shoot(app, player_py, server, helpers)
            finally:
                for p in reversed(helpers):
                    try:
                        p.stdin.close()
                    except OSError:
                        pass
                for p in reversed(helpers):
                    try:
                        p.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.wait()
    finally:
        server.shutdown()


def shoot(app, player_py, server, helpers):
    env = app.env
    env["CORVANE_TEST_LYRICS_URL"] = f"http://127.0.0.1:{server.server_address[1]}"
    downloads = os.path.join(app.home, "Downloads")
    os.makedirs(downloads)
    os.makedirs(env["XDG_CONFIG_HOME"])
    with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    app.save_data("provider.json", {"provider": "claude"})
    now_ms = int(time.time() * 1000)
    app.save_data("reminders.json", [{"id": "r1", "label": "Tea", "kind": "timer", "atMs": now_ms + 25 * 60_000,
                                      "totalMs": 40 * 60_000}])
    cover = os.path.join(app.home, "cover.png")
    subprocess.run(["convert", "-size", "64x64", "gradient:#c8553d-#2d6a8f", cover], check=True, env=env)

    probe = subprocess.Popen([app.tools["xprobe"], "0", "0", "1920", "400"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=env)
    helpers.append(probe)
    presses = []

    def read_probe():
        for line in probe.stdout:
            presses.append(line.split())
    threading.Thread(target=read_probe, daemon=True).start()

    app.launch()

    def after(text, action):
        seen = app.log_text().count(text)
        action()
        app.wait_log(text, seen + 1)

    def point(x, y, *what):
        # The window takes the mouse once the hover watcher has seen the pointer inside the
        # hit rectangle; a click at once would fall through before that.
        app.point(x, y)
        time.sleep(0.4)
        app.point(x, y, *what)

    def wait_press(x, y, timeout=10.0):
        app.wait_until(f"a click at {x},{y} on the window below (it got {presses})",
                       lambda: ["pressed", str(x), str(y)] in presses, timeout)

    player = subprocess.Popen(["/usr/bin/python3", player_py, "fakeplayer"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True, env=env)
    helpers.append(player)
    if player.stdout.readline().strip() != "ready":
        app.fail("the fake player did not start")

    def tell(line):
        player.stdin.write(line + "\n")
        player.stdin.flush()
        player.stdout.readline()

    app.wait_log("페이지 시작")
    # A saved provider peeks out and folds away; on a slow start the page may not know the
    # provider yet at its first step and unfold with the chooser, which a second launch folds.
    app.wait_until("the island peeking or unfolding",
                   lambda: "view capsule → hidden" in app.log_text() or "view hidden → home" in app.log_text())
    if "view hidden → home" in app.log_text():
        app.second_launch()
        app.wait_log("view home → hidden")
    time.sleep(1.0)

    for n, theme in enumerate(["dark", "paper"]):
        # A song starts: the music pill, then its card, then the lyrics.
        def play():
            tell(f"track Song {n + 1}|The Band|The Album|215000000|file://{cover}")
            tell("play")
        after("섬 표시: music", play)
        time.sleep(1.8)    # its entrance, slow on a loaded software-rendered display
        app.shot(f"island-pill-{theme}.png")
        time.sleep(1.9)    # the pill's time; the bubble beside the notch opens the card
        after("섬 표시: music:music:0:1:0", lambda: point(*BUBBLE, "click"))
        time.sleep(2.5)    # the card's entrance, slow on a loaded software-rendered display
        after("섬 표시: music:music:0:1:1", lambda: point(*LYRICS_BUTTON, "click"))
        time.sleep(3.0)
        if f"/api/get?track=Song {n + 1}" not in Lyrics.asked:
            app.fail(f"the lyrics server was not asked for the song: {Lyrics.asked}")
        app.shot(f"island-music-lyrics-{theme}.png")

        # A click away dismisses the card; the notch with its music bubble stays.
        point(*AWAY, "click")
        wait_press(*AWAY)
        time.sleep(1.2)
        app.shot(f"island-notch-{theme}.png")

        # A download: its pill while it runs, its file card when done.
        part = os.path.join(downloads, f"report-{theme}.pdf.part")
        after("섬 표시: sys:dl", lambda: open(part, "w").close())
        after("섬 표시: file:file:0:1:0", lambda: os.rename(part, part[:-5]))
        time.sleep(2.5)
        app.shot(f"island-card-{theme}.png")
        point(*ON_CARD, "click")
        time.sleep(0.5)
        if ["pressed", *map(str, ON_CARD)] in presses:
            app.fail("a click on the card went through to the window below")
        point(*BESIDE, "click")
        wait_press(*BESIDE)

        if theme == "dark":
            # Unfold with a second launch, pick Paper in the settings, fold again.
            seen = app.log_text().count("→ home")
            app.second_launch()
            app.wait_log("→ home", seen + 1)
            time.sleep(1.5)
            point(CENTRE + 300 - 8 - 15 - 1, 18, "click")
            time.sleep(1.2)
            point(CENTRE, 300, "wheel", "3")     # down to the Look group
            time.sleep(1.0)
            point(CENTRE + 115, 214, "click")     # "Paper", the first theme segment
            time.sleep(0.6)
            seen = app.log_text().count("view home → hidden")
            app.second_launch()
            app.wait_log("view home → hidden", seen + 1)
            point(*AWAY, "click")   # the music card, still on the stack, leaves
            time.sleep(1.2)
    for line in app.log_text().splitlines():
        if "ui: " in line:
            print("island-shots:", line, flush=True)


if __name__ == "__main__":
    main()
