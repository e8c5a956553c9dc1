#!/usr/bin/env python3
"""bench/compare_builds.py on benchmark programs of both builds that print a
made-up report: plain runs, repetitions set by the benchmark, only the
aggregates of those; and on reports it cannot compare, which it refuses
saying why. Given a program folder of this build, also on its
shell_creation_bench, which reports only aggregates.

    compare_builds_test.py COMPARE_BUILDS_PY [BIN_DIR]
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None
BIN_DIR = None


def entry(name, time, run_type="iteration", aggregate=None, run_name=None, error=None):
    e = {"name": name, "run_name": run_name or name, "run_type": run_type, "real_time": time, "time_unit": "us"}
    if aggregate:
        e["aggregate_name"] = aggregate
    if error:
        e["error_occurred"] = True
        e["error_message"] = error
    return e


def aggregates(run_name, median):
    return [entry(f"{run_name}_{k}", v, "aggregate", k, run_name)
            for k, v in (("mean", median * 1.1), ("median", median), ("stddev", 0.5), ("cv", 0.01))]


class CompareBuilds(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def build(self, which, benchmarks=None, status=0):
        """A program folder holding `bench`, which prints a report of these
        benchmarks (or fails with `status`)."""
        folder = os.path.join(self.dir.name, which)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "report.json"), "w") as f:
            json.dump({"benchmarks": benchmarks or []}, f)
        program = os.path.join(folder, "bench")
        with open(program, "w") as f:
            f.write('#!/bin/sh\n')
            f.write(f'echo "made to fail" >&2; exit {status}\n' if status else 'cat "$(dirname "$0")/report.json"\n')
        os.chmod(program, 0o755)
        return folder

    def compare(self, before, after, *extra):
        return subprocess.run([sys.executable, SCRIPT, before, after, "--bench", "bench", "--rounds", "2",
                               "--core", "0", *extra], capture_output=True, text=True)

    def rows(self, out):
        return {line.split()[0]: line.split()[1:] for line in out.splitlines()[1:] if line.strip()}

    def test_every_kind_of_report_is_compared(self):
        def report(scale):
            return ([entry("BM_Plain", 10 * scale), entry("BM_Plain", 12 * scale)] +
                    [entry("BM_Repeated/repeats:3", t * scale, run_name="BM_Repeated/repeats:3") for t in (30, 20, 25)] +
                    aggregates("BM_Aggregated/repeats:5", 40 * scale))
        r = self.compare(self.build("before", report(1)), self.build("after", report(2)))
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = self.rows(r.stdout)
        self.assertEqual(sorted(rows), ["BM_Aggregated/repeats:5", "BM_Plain", "BM_Repeated/repeats:3"])
        # The best of the repetitions, the median of the aggregates.
        self.assertEqual(rows["BM_Plain"][:2], ["10.000", "20.000"])
        self.assertEqual(rows["BM_Repeated/repeats:3"][:2], ["20.000", "40.000"])
        self.assertEqual(rows["BM_Aggregated/repeats:5"][:2], ["40.000", "80.000"])
        self.assertEqual(rows["BM_Plain"][2:], ["+100.0%", "+100.0%"])

    def test_what_cannot_be_compared_is_refused_saying_why(self):
        cases = [
            ("no benchmark in common", [entry("BM_A", 1)], [entry("BM_B", 1)], 0, "no benchmark of bench was timed in both"),
            ("nothing reported", [], [], 0, "no benchmark of bench was timed in both"),
            ("every run an error", [entry("BM_A", 0, error="skipped")], [entry("BM_A", 0, error="skipped")], 0,
             "no benchmark of bench was timed in both"),
            ("a program that fails", [entry("BM_A", 1)], None, 3, "ended with status 3"),
        ]
        for why, before, after, status, message in cases:
            with self.subTest(why):
                r = self.compare(self.build(why + "-before", before), self.build(why + "-after", after, status))
                self.assertNotEqual(r.returncode, 0, r.stdout)
                self.assertIn(message, r.stderr)
                self.assertNotIn("benchmark ", r.stdout)

    @unittest.skipUnless(len(sys.argv) > 2, "no program folder given")
    def test_a_benchmark_that_reports_only_aggregates(self):
        r = subprocess.run([sys.executable, SCRIPT, BIN_DIR, BIN_DIR, "--bench", "shell_creation_bench",
                            "--rounds", "1", "--core", "0", "--min-time", "0.01",
                            "--filter", "BM_TypedFontWindowCreation/100/"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(list(self.rows(r.stdout)), ["BM_TypedFontWindowCreation/100/repeats:5"])


if __name__ == "__main__":
    SCRIPT = sys.argv[1]
    BIN_DIR = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=sys.argv[:1])
