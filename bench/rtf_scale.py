"""What a long or colourful report costs the RTF writer, through velto-export, for one build or two.

Usage: rtf_scale.py BUILD_DIR [--before BUILD_DIR] [--reps N] [--work DIR] [--quick]

  memory   the peak resident memory of velto-export -f rtf on a ledger stream of 1,000 and of 30,000
           pages (60 lines of 5 runs), read from standard input as it is produced (/usr/bin/time -v);
           the bytes written are compared between the builds
  colours  the time of velto-export on a stream of 100,000 and of 200,000 runs each on a background of
           its own, on pages of 300 runs and all on one page, in RTF and, for comparison, in PDF and HTML
  fonts    the same with 20,000 runs each in a font of its own name

Every time is the median of N runs (default 3) of the whole process. With --before, each figure is
given for both builds; the ledger generator is BUILD_DIR's. --quick leaves out the 30,000 pages.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

from bench_util import fresh, log


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def peak_memory(build, generator, pages, out):
    """velto-export -f rtf on a ledger stream piped in: (peak resident MiB, wall seconds, digest, bytes)."""
    producer = subprocess.Popen([generator, "stream", str(pages), "-"], stdout=subprocess.PIPE)
    done = subprocess.run(["/usr/bin/time", "-v", os.path.join(build, "velto-export"), "-q", "-f", "rtf", "-o", out,
                           "-"], stdin=producer.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    producer.stdout.close()
    producer.wait()
    if done.returncode != 0 or producer.returncode != 0:
        raise SystemExit("failed: velto-export on %d pages\n%s" % (pages, done.stderr))
    kib = wall = None
    for line in done.stderr.splitlines():
        line = line.strip()
        if line.startswith("Maximum resident set size"):
            kib = int(line.split(":")[1])
        elif line.startswith("Elapsed (wall clock)"):
            parts = line.rsplit(" ", 1)[1].split(":")
            wall = sum(float(p) * 60 ** i for i, p in enumerate(reversed(parts)))
    result = (kib / 1024, wall, digest(out), os.path.getsize(out))
    os.remove(out)
    return result


def colour_of(i):
    """The i-th distinct background, #RRGGBB, never white."""
    return "#%06X" % (i + 1)


def write_stream(path, runs, background, font, per_page=300):
    """A stream of runs, lines of 5, per_page a page, each with background(i) and font(i)."""
    with open(path, "w") as f:
        f.write('{"paper": {"width": 2100, "height": 2970}, "fonts": {"arial": {"name": "Arial", "size": 10}}}\n')
        for first in range(0, runs, per_page):
            items = []
            for i in range(first, min(runs, first + per_page)):
                line, col = (i - first) // 5, (i - first) % 5
                items.append('{"x": %d, "y": %d, "text": "Run %d", "background": "%s", "font": %s}' % (
                    100 + col * 380, 150 + line * 45, i, background(i), font(i)))
            f.write('{"runs": [' + ", ".join(items) + "]}\n")


def timed(build, fmt, stream, out, reps):
    walls = []
    for _ in range(reps):
        fresh(out)
        start = time.perf_counter()
        done = subprocess.run([os.path.join(build, "velto-export"), "-q", "-f", fmt, "-o",
                               os.path.join(out, "t." + ("htm" if fmt == "html" else fmt)), stream],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        walls.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise SystemExit("failed: %s on %s\n%s" % (fmt, stream, done.stderr))
    shutil.rmtree(out, ignore_errors=True)
    return statistics.median(walls)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--before", default=None)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--work", default=None)
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    builds = [("after", os.path.abspath(args.build))]
    if args.before:
        builds.insert(0, ("before", os.path.abspath(args.before)))
    generator = os.path.join(os.path.abspath(args.build), "bench", "ledger_recording")
    work = fresh(os.path.abspath(args.work or os.path.join(args.build, "rtf-scale-work")))

    print("| Figure | " + " | ".join(name for name, _ in builds) + " |")
    print("|---|" + "---|" * len(builds))

    for pages in (1000,) if args.quick else (1000, 30000):
        log("memory: %d pages" % pages)
        figures = [peak_memory(build, generator, pages, os.path.join(work, "ledger.rtf")) for _, build in builds]
        print("| RTF, %d ledger pages streamed: peak resident MiB | %s |" % (
            pages, " | ".join("%.1f" % f[0] for f in figures)))
        print("| RTF, %d ledger pages streamed: seconds | %s |" % (pages, " | ".join("%.2f" % f[1] for f in figures)))
        print("| RTF, %d ledger pages streamed: bytes, digest | %s |" % (
            pages, " | ".join("%d, %s" % (f[3], f[2]) for f in figures)))

    arial = lambda i: '"arial"'
    cases = [("distinct backgrounds", n, colour_of, arial, 300) for n in (100000, 200000)]
    cases += [("distinct backgrounds on one page", n, colour_of, arial, n) for n in (100000, 200000)]
    cases.append(("distinct font names", 20000, lambda i: "#FFFFFF",
                  lambda i: '{"name": "Face %d", "size": 10}' % i, 300))
    for what, n, background, font, per_page in cases:
        stream = os.path.join(work, "runs.jsonl")
        write_stream(stream, n, background, font, per_page)
        for fmt in ("rtf", "pdf", "html"):
            log("%s: %d %s" % (fmt, n, what))
            times = [timed(build, fmt, stream, os.path.join(work, "out"), args.reps) for _, build in builds]
            print("| %s, %d runs, %s: seconds | %s |" % (fmt.upper(), n, what, " | ".join("%.2f" % t for t in times)))
        os.remove(stream)


if __name__ == "__main__":
    main()
