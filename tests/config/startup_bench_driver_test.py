"""The start-up benchmark driver, run against a stand-in app (no display needed)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.environ.get("CORVANE_SOURCE_DIR",
                     os.path.abspath(os.path.join(os.path.dirname(__file__), "../..")))
DRIVER = os.path.join(TOP, "bench/startup/startup_bench.py")
STAND_IN = os.path.join(TOP, "tests/config/stand_in_app.sh")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1].split()[0] != "Z"
    except OSError:
        return False


class driver(unittest.TestCase):
    def run_driver(self, mode, delay="0.3", runs="2", timeout="10", extra=()):
        folder = tempfile.mkdtemp(prefix="startup-driver-")
        pids = os.path.join(folder, "pids")
        out = os.path.join(folder, "out.json")
        env = dict(os.environ, STAND_IN_MODE=mode, STAND_IN_DELAY=delay, STAND_IN_PIDS=pids)
        done = subprocess.run(
            [sys.executable, DRIVER, "--app", STAND_IN, "--runs", runs, "--idle", "0.3",
             "--timeout", timeout, "--json", out, *extra],
            env=env, capture_output=True, text=True, timeout=60)
        with open(pids) as f:
            started = [int(p) for line in f for p in line.split()]
        summary = None
        if os.path.exists(out):
            with open(out) as f:
                summary = json.load(f)
        return done, started, summary

    def test_measures_each_run_and_prints_medians(self):
        done, started, summary = self.run_driver("ok")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("median over 2 runs", done.stdout)
        self.assertEqual(len(summary["runs"]), 2)
        for run in summary["runs"]:
            self.assertGreaterEqual(run["ready_ms"], 300)
            self.assertLess(run["ready_ms"], 5000)
            # the stand-in and its child, each counted
            self.assertEqual(run["processes"], 2)
            self.assertGreater(run["pss_kib"], 0)
            self.assertGreaterEqual(run["rss_kib"], run["pss_kib"])
        self.assertEqual(len(started), 4)
        self.assertEqual([p for p in started if alive(p)], [], "processes outlived the driver")

    def test_traced_steps_are_timed_from_the_process_start(self):
        done, _, summary = self.run_driver("ok", delay="0.5", extra=("--trace",))
        self.assertEqual(done.returncode, 0, done.stderr)
        step = summary["median_marks_ms"]["page is due"]
        self.assertGreaterEqual(step, 500)
        self.assertLessEqual(step, summary["median_ready_ms"])
        self.assertRegex(done.stdout, r"startup: +\d+  page is due")

    def test_an_app_that_ends_before_the_page_logs_fails_with_its_last_lines(self):
        done, started, _ = self.run_driver("exit", runs="1")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("ended (status 3) before the page logged", done.stderr)
        self.assertIn("Corvane를 시작하지 못했어요", done.stderr)
        self.assertEqual([p for p in started if alive(p)], [])

    def test_a_page_that_never_logs_times_out_and_leaves_nothing_behind(self):
        done, started, _ = self.run_driver("silent", delay="0", runs="1", timeout="1")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("no page log line within 1 s", done.stderr)
        self.assertEqual([p for p in started if alive(p)], [])


if __name__ == "__main__":
    unittest.main()
