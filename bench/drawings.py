#!/usr/bin/env python3
"""What drawing costs: the ledger with a logo, a band and five rules on every page against the same
ledger without them, read by `velto-export --check` and exported to each kind of format, then the
PDF and HTML of a long ledger with the same logo on every page. Prints the median time of each, both, their ratio and the peak memory.

    bench/drawings.py BUILD_DIR [--pages N] [--long-pages N] [--reps R]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from bench_util import run_once


def fresh_outputs(cwd):
    """Removes the last run's files, so that every run writes new files, not over old ones."""
    for name in os.listdir(cwd):
        path = os.path.join(cwd, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif name.startswith("out."):
            os.remove(path)


def measure(args, reps, cwd):
    runs = []
    for _ in range(reps):
        fresh_outputs(cwd)
        runs.append(run_once(args, cwd))
    return statistics.median(t for t, _ in runs), max(m for _, m in runs)


FORMATS = (("--check", ["--check"]),
           ("pdf", ["-f", "pdf", "--set", "pdf.creationdate=20261222", "-o", "out.pdf"]),
           ("html", ["-f", "html", "-o", "html/page.htm"]),
           ("css2", ["-f", "css2", "-o", "css2/page.htm"]),
           ("rtf", ["-f", "rtf", "-o", "out.rtf"]),
           ("xlsx", ["-f", "xlsx", "--set", "xlsx.creationdate=20261222", "-o", "out.xlsx"]),
           ("png", ["-f", "png", "-o", "png/page.png"]))


def table(command, build, work, pages, reps, formats, drawn="drawn"):
    for kind in ("recording", drawn):
        subprocess.run([os.path.join(build, "bench", "ledger_recording"), kind, str(pages),
                        os.path.join(work, kind + ".json")], check=True)
    what = "the same logo" if drawn == "logo" else "a logo, a band and five rules"
    print(f"{pages}-page ledger without and with {what} on every page "
          f"(median of {reps}, -j 1, {os.cpu_count()} processors):")
    print(f"{'':10} {'plain':>9} {drawn:>9} {'ratio':>7} {'peak MB plain':>14} {drawn:>6}")
    for name, extra in formats:
        results = [measure([command, "-q", "-j", "1", *extra, kind + ".json"], reps, work)
                   for kind in ("recording", drawn)]
        (t0, m0), (t1, m1) = results
        print(f"{name:10} {t0:8.3f}s {t1:8.3f}s {t1 / t0:6.2f}x {m0:14.1f} {m1:6.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--long-pages", type=int, default=10000)
    parser.add_argument("--reps", type=int, default=5)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    command = os.path.join(build, "velto-export")
    with tempfile.TemporaryDirectory(prefix="velto-drawings-") as work:
        table(command, build, work, options.pages, options.reps, FORMATS)
        if options.long_pages:
            print()
            table(command, build, work, options.long_pages, max(1, options.reps // 2),
                  [f for f in FORMATS if f[0] in ("pdf", "html")], drawn="logo")
    return 0


if __name__ == "__main__":
    sys.exit(main())
