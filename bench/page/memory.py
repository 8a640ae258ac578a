#!/usr/bin/python3
"""The page's memory stays flat however many answers it shows. The built page runs in WebKitGTK,
the real app's engine, its script without the JIT as the app runs it, with the same fake bridge as
the Chromium suite; ANSWERS questions (150 by default) are asked and answered (2.6 KB each,
streamed in pieces, typed out to the end). The memory the web process has written is read after
answer 10 and after the last, each time once the page has rested and the reading holds steady; the
memory is also read after every READ_EVERY answers in between, and the goal is what the line
through those readings (least squares) rises from answer 10 to the last, within GOAL_MIB, in the
median of RUNS runs side by side: one reading can sit some MiB above or below the line as the
engine's heap gives pages back or not, which a line through fifteen of them smooths out. With
"folded" after ANSWERS, the island is folded as each question is sent, so every answer ends as the
folded island's card (its entrance played), and is unfolded once the card has come in (the card's
exit played). While every answer stayed in the page (only the last is ever shown), each added some
0.6 MiB; while the question flew in by a script's animation, some 0.17 MiB.
A measurement, not a ctest. Run by memory.sh; alone it needs an X display:
NO_AT_BRIDGE=1 tests/support/with-xvfb /usr/bin/python3 bench/page/memory.py ui/dist [ANSWERS [folded]]"""
import functools
import http.server
import json
import os
import pathlib
import statistics
import subprocess
import sys
import threading

# The engine as the app runs it: the script without the JIT, layers painted by the CPU, no
# software-renderer worker threads (whose textures and threads would be most of what is measured),
# big blocks handed back to the system when freed.
os.environ["JSC_useJIT"] = "false"
os.environ.setdefault("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1")
os.environ.setdefault("LP_NUM_THREADS", "0")
os.environ.setdefault("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072")

# Only a run opens the display: the runs' parent would hold a connection it never uses until the
# display goes away under it.
if os.environ.get("CORVANE_MEMORY_ONE"):
    import gi  # noqa: E402

    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
sys.path.insert(0, str(TOP / "ui/test/webkit"))
sys.path.insert(0, str(TOP / "bench/support"))
from goal import Goals  # noqa: E402
from webproc import web_processes, written_mib  # noqa: E402

DIST = pathlib.Path(sys.argv[1]).resolve()
ANSWERS = int(sys.argv[2]) if len(sys.argv) > 2 else 150
FOLDED = len(sys.argv) > 3 and sys.argv[3] == "folded"
FIRST_READING = 10
READ_EVERY = int(os.environ.get("CORVANE_MEMORY_EVERY", "10"))
# What all the answers after the tenth may leave behind: the engine's own caches and heap still
# grow a little.
GOAL_MIB = 3.0
DEADLINE_S = 1800
# Runs side by side, each its own engine; the goal is held by the median of what they grew.
RUNS = int(os.environ.get("CORVANE_MEMORY_RUNS", "3"))
SETTLE_MS = 5000
# The web process is told its memory is short, as the app tells it (there every ten seconds), so
# that it gives back what the page let go every POLL_S instead of keeping it. Once the page has
# rested, its memory is read every second until STEADY readings in a row lie within STEADY_MIB (the
# engine has given back what it will; a paint or a collection in between moves it by up to 15 MiB),
# for at most MAX_SAMPLES readings; the reading is the least of those last ones.
POLL_S = 1
STEADY = 4
STEADY_MIB = 0.2
MAX_SAMPLES = 60

# One question and its answer: about 2.6 KB in six pieces, as the host delivers them, then the
# turn's end. Each answer differs, so no text is shared between them.
ASK = """
window.__answer = (n, folded) => {
  // The fake bridge keeps every call for the Chromium suite to read; the host keeps none.
  window.__fake.calls.length = 0;
  const ask = document.getElementById('ask');
  ask.value = `질문 ${n}`;
  ask.dispatchEvent(new Event('input'));
  document.getElementById('sendBtn').click();
  if (folded) window.__fake.emit('corvane://toggle');
  let text = '';
  for (let i = 1; text.length < 2600; i++) {
    text += `**${n}.${i} 절** 답의 한 줄이에요. The quick brown fox jumps over the lazy dog ${n * i}.\\n`;
    text += `- 항목 ${i}: \\`value_${n}_${i}\\` 를 바꿨어요\\n\\n`;
  }
  const cut = Math.ceil(text.length / 6);
  for (let i = 0; i < 6; i++) window.__fake.emit('corvane://agent', { t: 'text', delta: text.slice(i * cut, (i + 1) * cut) });
  window.__fake.emit('corvane://agent', { t: 'done' });
  return 1;
};
1
"""
CARD_IN = ("String((() => { const isle = document.getElementById('isle');"
           " return !isle.hidden && isle.dataset.mode === 'card'; })())")
# The card's entrance (the box grows for up to 680 ms, its rows follow) is over by then.
CARD_SHOWN_MS = 1200
TYPED_JS = ("(() => { const t = document.querySelector('#chatPane .turn:last-child');"
            " return Boolean(t && !t.classList.contains('streaming')); })()")
TYPED = f"String({TYPED_JS})"


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def bridge_script():
    text = (TOP / "ui/test/browser/fake-bridge.js").read_text(encoding="utf-8")
    text = text.replace("export function fakeBridge", "function fakeBridge")
    errors = "window.__errors = []; addEventListener('error', (e) => window.__errors.push(String(e.message)));"
    return errors + text + "\nfakeBridge({});"


class Run:
    def __init__(self, url):
        manager = WebKit2.UserContentManager()
        manager.add_script(WebKit2.UserScript(bridge_script(), WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                              WebKit2.UserScriptInjectionTime.START, None, None))
        pressure = WebKit2.MemoryPressureSettings.new()
        pressure.set_memory_limit(1)
        pressure.set_poll_interval(POLL_S)
        pressure.set_kill_threshold(0)
        context = WebKit2.WebContext(memory_pressure_settings=pressure)
        # As the app sets it: no page or memory cache for a page that is never navigated.
        context.set_cache_model(WebKit2.CacheModel.DOCUMENT_VIEWER)
        settings = WebKit2.Settings(hardware_acceleration_policy=WebKit2.HardwareAccelerationPolicy.ON_DEMAND)
        self.view = WebKit2.WebView(web_context=context, user_content_manager=manager, settings=settings)
        self.window = Gtk.Window()
        self.window.set_default_size(1180, 520)
        self.window.add(self.view)
        self.window.show_all()
        self.readings = {}
        self.steady = {}
        self.failure = None
        self.asked = 0
        self.view.load_uri(url)
        GLib.timeout_add_seconds(DEADLINE_S, self.give_up)
        self.poll("String(Boolean(window.__fake && window.__fake.calls.some((c) => c.cmd === 'get_shortcut')))",
                  self.loaded)

    def give_up(self):
        self.failure = f"timed out after {self.asked} answers"
        Gtk.main_quit()
        return False

    def js(self, script, then):
        def done(view, result):
            try:
                value = view.evaluate_javascript_finish(result)
            except GLib.Error as e:
                self.failure = f"script failed: {e.message}"
                return Gtk.main_quit()
            then(json.loads(value.to_json(0)) if value else None)
        # ASCII only: evaluate_javascript is given the script's length.
        self.view.evaluate_javascript(json.dumps(script, ensure_ascii=True).join(("eval(", ")")), -1, None, None, None,
                                      done)

    def poll(self, probe, then, every_ms=50):
        def check(value):
            if value == "true":
                then()
            else:
                GLib.timeout_add(every_ms, lambda: self.poll(probe, then, every_ms) and False)
        self.js(probe, check)

    def loaded(self):
        # The pointer rests inside, so the island never folds by itself between answers.
        self.js("window.__fake.emit('corvane://hover', true); window.__fake.emit('corvane://toggle'); " + ASK,
                lambda _: self.poll("String(document.body.dataset.view === 'home')", self.next))

    def next(self):
        if self.asked >= FIRST_READING and ((self.asked - FIRST_READING) % READ_EVERY == 0 or self.asked == ANSWERS):
            return self.read(self.asked, self.after_reading)
        self.after_reading()

    def after_reading(self):
        if self.asked == ANSWERS:
            return self.check_errors()
        self.asked += 1
        if os.environ.get("CORVANE_MEMORY_TRACE"):
            print(f"memory: answer {self.asked}", flush=True)
        if FOLDED:
            self.js(f"window.__answer({self.asked}, true)", lambda _: self.poll(CARD_IN, self.card_in, every_ms=20))
        else:
            self.js(f"window.__answer({self.asked})", lambda _: self.poll(TYPED, self.next, every_ms=20))

    def card_in(self):
        def unfold():
            self.js("window.__fake.emit('corvane://toggle'); 1",
                    lambda _: self.poll(f"String(document.getElementById('isle').hidden && {TYPED_JS})", self.next,
                                        every_ms=20))
        GLib.timeout_add(CARD_SHOWN_MS, lambda: unfold() and False)

    def read(self, n, then):
        # What the page still holds, not what the engine has yet to sweep: the reading waits for
        # the collector's own timers, which run while the page is idle.
        GLib.timeout_add(SETTLE_MS, lambda: self.take(n, then) and False)

    def take(self, n, then, samples=()):
        pids = web_processes()
        if len(pids) != 1:
            self.failure = f"expected one web process, found {pids}"
            return Gtk.main_quit()
        samples = (*samples, written_mib(pids[0]))
        last = samples[-STEADY:]
        steady = len(last) == STEADY and max(last) - min(last) <= STEADY_MIB
        if not steady and len(samples) < MAX_SAMPLES:
            GLib.timeout_add(1000, lambda: self.take(n, then, samples) and False)
            return
        self.readings[n] = min(last)
        self.steady[n] = steady
        print(f"memory: after {n} answers the web process holds {self.readings[n]:.1f} MiB written "
              f"({'steady' if steady else 'never steady'} after {len(samples)} readings a second apart, "
              f"which ranged {min(samples):.1f} to {max(samples):.1f})", flush=True)
        then()

    def check_errors(self):
        def done(errors):
            if errors and errors != "[]":
                self.failure = f"script errors: {errors}"
            Gtk.main_quit()
        self.js("JSON.stringify(window.__errors)", done)


def one_run():
    """One web process through all the answers; its last line is what grew, as JSON."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(DIST)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    run = Run(f"http://127.0.0.1:{server.server_address[1]}/")
    Gtk.main()
    server.shutdown()
    if run.failure:
        print(f"memory: FAILED: {run.failure}", flush=True)
        return 1
    grew = run.readings[ANSWERS] - run.readings[FIRST_READING]
    xs = sorted(run.readings)
    ys = [run.readings[x] for x in xs]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    print(json.dumps({"grew": grew, "trend": slope * (ANSWERS - FIRST_READING), "steady": all(run.steady.values())}),
          flush=True)
    return 0


def main():
    """RUNS runs side by side, each its own engine; the goal is held by their median."""
    if os.environ.get("CORVANE_MEMORY_ONE"):
        return one_run()
    env = dict(os.environ, CORVANE_MEMORY_ONE="1")
    runs = [subprocess.Popen([sys.executable, __file__, *sys.argv[1:]], env=env, stdout=subprocess.PIPE, text=True)
            for _ in range(RUNS)]
    results = []
    for i, child in enumerate(runs, 1):
        out = child.communicate()[0].splitlines()
        for line in out[:-1]:
            print(f"run {i}: {line}", flush=True)
        try:
            results.append(json.loads(out[-1]) if child.returncode == 0 else None)
        except (IndexError, ValueError):
            results.append(None)
        if results[-1] is None:
            print(f"run {i}: {out[-1] if out else 'no output'}", flush=True)
    what = f"after {ANSWERS} answers{' ending folded' if FOLDED else ''} within {GOAL_MIB} MiB of after {FIRST_READING}"
    goals = Goals(indent="")
    done = [r for r in results if r]
    if len(done) < RUNS or not all(r["steady"] for r in done):
        goals.not_measured(what, f"{RUNS - len(done)} of {RUNS} runs failed" if len(done) < RUNS
                           else "a reading never held steady")
        return goals.exit_status()
    answers = f"answers {FIRST_READING + 1} to {ANSWERS}{' ending folded' if FOLDED else ''}"
    for key, how in (("grew", "between the two readings"), ("trend", "along the line through every reading")):
        grew = sorted(r[key] for r in done)
        median = statistics.median(grew)
        print(f"memory: {answers} added {median:+.1f} MiB {how}, the median of {RUNS} runs "
              f"({' '.join(f'{g:+.1f}' for g in grew)}; spread {grew[-1] - grew[0]:.1f} MiB), "
              f"{median / (ANSWERS - FIRST_READING) * 1024:+.1f} KiB an answer", flush=True)
    goals.check(what, f"{median:+.1f} MiB along the line", median <= GOAL_MIB)
    return goals.exit_status()


if __name__ == "__main__":
    sys.exit(main())
