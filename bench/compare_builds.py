#!/usr/bin/env python3
"""Times one benchmark program of two builds side by side.

    bench/compare_builds.py BEFORE_BIN AFTER_BIN [--bench recognizer_shipped_bench]
                            [--rounds 20] [--core 1] [--filter REGEX] [--min-time 0.1]

Each round runs the program of both builds, one after the other, in an order
that alternates from round to round, pinned to one processor; within a run
every benchmark is repeated three times and its best time kept. A benchmark
that sets its own repetitions runs those (its best kept the same way), and
one that reports only their aggregates gives its median. The table gives,
per benchmark, the median of the rounds for each build (in the benchmark's
own time unit), the change of those medians, and the median of the rounds'
own after / before ratios, which is the steadier figure on a shared machine.
A run that fails, or leaves no benchmark timed in both builds, ends the
comparison with a message that says why and a status other than 0.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys


class Failed(Exception):
    pass


def times_of(report):
    """The time of each benchmark in a run's JSON report, by its run name:
    the best of its repetitions, or the median the benchmark reported when it
    reports only aggregates. Errors are left out, and told."""
    best, medians, errors = {}, {}, {}
    for b in report.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
        elif b.get("run_type", "iteration") == "iteration":
            best[name] = min(best.get(name, float("inf")), b["real_time"])
        elif b.get("aggregate_name") == "median":
            medians[name] = b["real_time"]
    for name, t in medians.items():
        best.setdefault(name, t)
    for name in errors:
        best.pop(name, None)
    return best, errors


def run_once(bin_dir, bench, core, filt, min_time):
    cmd = ["taskset", "-c", str(core), os.path.join(bin_dir, bench), "--benchmark_format=json",
           "--benchmark_repetitions=3", f"--benchmark_min_time={min_time}"]
    if filt:
        cmd.append(f"--benchmark_filter={filt}")
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise Failed(f"{' '.join(cmd[3:])} ended with status {run.returncode}:\n{run.stderr.strip()}")
    try:
        report = json.loads(run.stdout)
    except ValueError as e:
        raise Failed(f"{cmd[3]} gave no JSON report ({e})")
    best, errors = times_of(report)
    for name, why in sorted(errors.items()):
        print(f"{cmd[3]}: {name}: {why}", file=sys.stderr)
    return best


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("before")
    p.add_argument("after")
    p.add_argument("--bench", default="recognizer_shipped_bench")
    p.add_argument("--rounds", type=int, default=20)
    p.add_argument("--core", type=int, default=1)
    p.add_argument("--filter", default="")
    p.add_argument("--min-time", default="0.1")
    a = p.parse_args()

    rounds = []
    try:
        for r in range(a.rounds):
            order = ("before", "after") if r % 2 == 0 else ("after", "before")
            times = {}
            for which in order:
                times[which] = run_once(getattr(a, which), a.bench, a.core, a.filter, a.min_time)
            rounds.append(times)
            print(f"round {r + 1} of {a.rounds}", file=sys.stderr)
    except Failed as e:
        sys.exit(f"compare_builds: {e}")
    if not rounds:
        sys.exit("compare_builds: no rounds were run")

    names = sorted(set(rounds[0]["before"]) & set(rounds[0]["after"]))
    if not names:
        sys.exit(f"compare_builds: no benchmark of {a.bench} was timed in both builds "
                 f"(before: {len(rounds[0]['before'])}, after: {len(rounds[0]['after'])} timed"
                 + (f", filter {a.filter!r}" if a.filter else "") + ")")
    print(f"{'benchmark':48} {'before':>10} {'after':>10} {'medians':>8} {'paired':>8}")
    for n in names:
        pairs = [(t["before"][n], t["after"][n]) for t in rounds if n in t["before"] and n in t["after"]]
        b = statistics.median(x for x, _ in pairs)
        f = statistics.median(y for _, y in pairs)
        ratio = statistics.median(y / x for x, y in pairs)
        print(f"{n:48} {b:10.3f} {f:10.3f} {100 * (f / b - 1):+7.1f}% {100 * (ratio - 1):+7.1f}%")


if __name__ == "__main__":
    main()
