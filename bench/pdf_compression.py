#!/usr/bin/env python3
"""What compression costs and saves: the ledger of N pages (1,000 unless told) to PDF with
`velto-export`, uncompressed (pdf.compress=no) and compressed with 1 thread and with every core,
beside qpdf's compression of the uncompressed file (--compress-streams=y --object-streams=generate).
Prints the median time and peak memory of each, the files' sizes, and our size against qpdf's.

    bench/pdf_compression.py BUILD_DIR [--pages N] [--reps R]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from bench_util import run_once


def measure(args, reps, cwd):
    runs = [run_once(args, cwd) for _ in range(reps)]
    return statistics.median(t for t, _ in runs), max(m for _, m in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--reps", type=int, default=5)
    a = parser.parse_args()
    command = os.path.abspath(os.path.join(a.build, "velto-export"))
    cores = os.cpu_count() or 1
    with tempfile.TemporaryDirectory() as work:
        recording = os.path.join(work, "ledger.json")
        subprocess.run([os.path.join(a.build, "bench", "ledger_recording"), "recording", str(a.pages), recording],
                       check=True, stdout=subprocess.DEVNULL)
        fixed = ["-q", "-f", "pdf", "--set", "pdf.creationdate=20261222"]
        rows = []
        for name, extra, out in (("uncompressed", ["-j", "1", "--set", "pdf.compress=no"], "plain.pdf"),
                                 ("compressed, -j 1", ["-j", "1"], "one.pdf"),
                                 ("compressed, -j %d" % cores, ["-j", str(cores)], "all.pdf")):
            t, m = measure([command] + fixed + extra + ["-o", out, recording], a.reps, work)
            rows.append((name, t, m, os.path.getsize(os.path.join(work, out))))
        if open(os.path.join(work, "one.pdf"), "rb").read() != open(os.path.join(work, "all.pdf"), "rb").read():
            sys.exit("the compressed files of 1 and %d threads differ" % cores)
        t, m = measure(["qpdf", "--compress-streams=y", "--object-streams=generate", "plain.pdf", "qpdf.pdf"],
                       a.reps, work)
        rows.append(("qpdf of the uncompressed file", t, m, os.path.getsize(os.path.join(work, "qpdf.pdf"))))
    print("PDF compression, the %d-page ledger (median of %d runs)" % (a.pages, a.reps))
    print("| File | Time s | Peak MB | Size MB |")
    print("|---|---|---|---|")
    for name, t, m, size in rows:
        print("| %s | %.3f | %.0f | %.2f |" % (name, t, m, size / 1e6))
    print("Compressed / uncompressed size: %.3f; ours / qpdf's: %.3f" %
          (rows[1][3] / rows[0][3], rows[1][3] / rows[3][3]))


if __name__ == "__main__":
    main()
