#!/usr/bin/env python3
"""The whole-process open of a photograph against djpeg on the same file.

Each round runs, one after the other in an order that alternates from round
to round: `open_once PHOTO` (the program started on the headless desktop,
the photograph opened as a drop opens it, the process ended), `open_once
TINY` (the same with an 8 x 8 picture: what starting and ending cost) and
`djpeg -outfile /dev/null PHOTO`. The processor time (user + system) and the
peak resident size of each process are taken from the kernel (wait4), as
/usr/bin/time -v reports them.

Printed per picture: the medians over the rounds of the open, of the tiny
open, of djpeg and of the round's own ratio (open - tiny) / djpeg, and the
open's peak.

  bench/files/open_vs_djpeg.py [--bin build/bin] [--rounds 5] [--dir DIR]
  bench/files/open_vs_djpeg.py --sweep [--steps 30] [PICTURE]
  bench/files/open_vs_djpeg.py --saves [--rounds 5] [PICTURE]

--saves opens the photograph alone and then, in processes of their own,
opens it and saves its window in each format (`open_once PHOTO --save
NAME`), and prints per format the medians of the peak resident size and of
the processor time, beside the open's alone: a save must not raise the
process's peak above what the open reached.

  bench/files/open_vs_djpeg.py --saves [--rounds 5] [PICTURE]

--sweep steps the open's deadline from a few milliseconds to past the whole
open of each picture and prints, per deadline, whether the window was made
and the processor time of the open (of the open's thread, from the call to
its return), with the largest time a refused open ran past its deadline.

The pictures (photo.jpg: 6000 x 4000 baseline; progressive.jpg: the same
pixels, progressive; bound.jpg: 5792 x 5792, the most pixels the import
takes; padded.jpg: 6001 x 4000, whose BMP rows are padded, for `--saves
padded.jpg`) are written into DIR by `open_once --write` when missing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def run(cmd):
    """Processor seconds (user + system) and peak resident MB of one process."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        try:
            os.execv(cmd[0], cmd)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(cmd)} failed ({status})")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def sweep(opener, args):
    for name in args.pictures:
        photo = os.path.join(args.dir, name)
        out = subprocess.run([opener, photo, str(10**10)], capture_output=True, text=True, check=True).stdout.split()
        whole = int(out[1])
        print(f"{name}: the whole open {whole / 1e6:.1f} ms of processor time")
        worst = 0.0
        for k in range(1, args.steps + 1):
            deadline = whole * 1.2 * k // args.steps
            out = subprocess.run([opener, photo, str(deadline)], capture_output=True, text=True, check=True).stdout.split()
            used = int(out[1])
            if out[0] == "refused":
                worst = max(worst, (used - deadline) / 1e6)
            print(f"  deadline {deadline / 1e6:7.1f} ms  {out[0]:<8} {used / 1e6:7.1f} ms")
        print(f"  a refused open ran past its deadline by at most {worst:.1f} ms")


def saves(opener, args):
    formats = ["png", "jpg", "bmp", "dib", "gif"]
    med = statistics.median
    for name in args.pictures[:1]:
        photo = os.path.join(args.dir, name)
        runs = [("open alone", [opener, photo])] + [(f"open + save .{f}", [opener, photo, "--save", f"save.{f}"])
                                                     for f in formats]
        got = {label: [] for label, _ in runs}
        for r in range(args.rounds):
            for label, cmd in (runs if r % 2 == 0 else runs[::-1]):
                got[label].append(run(cmd))
        print(f"{name}: {'':<18} {'cpu s':>7} {'peak MB':>8} {'above open':>10}")
        alone = med([peak for _, peak in got["open alone"]]) * 1.048576
        for label, _ in runs:
            peak = med([p for _, p in got[label]]) * 1.048576
            cpu = med([c for c, _ in got[label]])
            print(f"  {label:<24} {cpu:7.3f} {peak:8.1f} {peak - alone:10.1f}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "velmora-open-vs-djpeg"))
    ap.add_argument("--sweep", action="store_true")
    ap.add_argument("--saves", action="store_true")
    ap.add_argument("--steps", type=int, default=30)
    ap.add_argument("pictures", nargs="*", default=["photo.jpg", "progressive.jpg", "bound.jpg"])
    args = ap.parse_args()
    opener = os.path.join(os.path.abspath(args.bin), "open_once")
    djpeg = shutil.which("djpeg")
    if not djpeg:
        sys.exit("djpeg not found (Debian: libjpeg-turbo-progs)")
    names = args.pictures + ["tiny.jpg"]
    if not all(os.path.exists(os.path.join(args.dir, n)) for n in names):
        subprocess.run([opener, "--write", args.dir], check=True)
    tiny = os.path.join(args.dir, "tiny.jpg")
    if args.sweep:
        return sweep(opener, args)
    if args.saves:
        return saves(opener, args)
    print(f"{'picture':<16} {'open s':>8} {'tiny s':>8} {'djpeg s':>8} {'ratio':>6} {'peak MB':>8}")
    for name in args.pictures:
        photo = os.path.join(args.dir, name)
        runs = [[opener, photo], [opener, tiny], [djpeg, "-outfile", "/dev/null", photo]]
        opens, tinies, djpegs, ratios, peaks = [], [], [], [], []
        for r in range(args.rounds):
            order = runs if r % 2 == 0 else runs[::-1]
            got = {}
            for cmd in order:
                got[cmd[-1] if cmd[0] == opener else "djpeg"] = run(cmd)
            o, peak = got[photo]
            t, _ = got[tiny]
            d, _ = got["djpeg"]
            opens.append(o)
            tinies.append(t)
            djpegs.append(d)
            peaks.append(peak * 1.048576)  # KiB-based MiB to MB
            ratios.append((o - t) / d)
        med = statistics.median
        print(f"{name:<16} {med(opens):8.3f} {med(tinies):8.3f} {med(djpegs):8.3f} {med(ratios):6.2f} {max(peaks):8.1f}")


if __name__ == "__main__":
    main()
