#!/usr/bin/env python3
"""Times one benchmark program of two builds side by side.

    bench/compare_builds.py BEFORE_BIN AFTER_BIN [--bench recognizer_shipped_bench]
                            [--rounds 20] [--core 1] [--filter REGEX] [--min-time 0.1]

Each round runs the program of both builds, one after the other, in an order
that alternates from round to round, pinned to one processor; within a run
every benchmark is repeated three times and its best time kept. The table
gives, per benchmark, the median of the rounds for each build, the change of
those medians, and the median of the rounds' own after / before ratios, which
is the steadier figure on a shared machine.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys


def run_once(bin_dir, bench, core, filt, min_time):
    cmd = ["taskset", "-c", str(core), os.path.join(bin_dir, bench), "--benchmark_format=json",
           "--benchmark_repetitions=3", f"--benchmark_min_time={min_time}"]
    if filt:
        cmd.append(f"--benchmark_filter={filt}")
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        best[b["name"]] = min(best.get(b["name"], float("inf")), b["real_time"])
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
    for r in range(a.rounds):
        order = ("before", "after") if r % 2 == 0 else ("after", "before")
        times = {}
        for which in order:
            times[which] = run_once(getattr(a, which), a.bench, a.core, a.filter, a.min_time)
        rounds.append(times)
        print(f"round {r + 1} of {a.rounds}", file=sys.stderr)

    names = sorted(set(rounds[0]["before"]) & set(rounds[0]["after"]))
    print(f"{'benchmark':48} {'before':>10} {'after':>10} {'medians':>8} {'paired':>8}")
    for n in names:
        pairs = [(t["before"][n], t["after"][n]) for t in rounds if n in t["before"] and n in t["after"]]
        b = statistics.median(x for x, _ in pairs)
        f = statistics.median(y for _, y in pairs)
        ratio = statistics.median(y / x for x, y in pairs)
        print(f"{n:48} {b:10.3f} {f:10.3f} {100 * (f / b - 1):+7.1f}% {100 * (ratio - 1):+7.1f}%")


if __name__ == "__main__":
    main()
