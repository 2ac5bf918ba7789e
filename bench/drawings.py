#!/usr/bin/env python3
"""What drawing costs: the ledger with a logo, a band and five rules on every page against the same
ledger without them, read by `velto-export --check` and exported to PDF and HTML. Prints the median
time of each, both and their ratio.

    bench/drawings.py BUILD_DIR [--pages N] [--reps R]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def median_time(args, reps, cwd):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--reps", type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    command = os.path.join(build, "velto-export")
    with tempfile.TemporaryDirectory(prefix="velto-drawings-") as work:
        for kind in ("recording", "drawn"):
            subprocess.run([os.path.join(build, "bench", "ledger_recording"), kind, str(options.pages),
                            os.path.join(work, kind + ".json")], check=True)
        print(f"{options.pages}-page ledger, median of {options.reps}, -j 1:")
        print(f"{'':12} {'plain':>9} {'drawn':>9} {'ratio':>7}")
        for name, extra in (("--check", ["--check"]),
                            ("pdf", ["-f", "pdf", "--set", "pdf.creationdate=20261222", "-o", "out.pdf"]),
                            ("html", ["-f", "html", "-o", "html/page.htm"])):
            times = []
            for kind in ("recording", "drawn"):
                times.append(median_time([command, "-q", "-j", "1", *extra, kind + ".json"], options.reps, work))
            print(f"{name:12} {times[0]:8.3f}s {times[1]:8.3f}s {times[1] / times[0]:6.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
