"""Runs the ledger workload through our writers and through the peers, and prints one table.

Usage: run_bench.py BUILD_DIR [--reps N] [--work DIR] [--only jobs]

BUILD_DIR is a Release build configured with -DVELTO_BUILD_PEERS=ON. Every figure is the median of
N repetitions. Two levels:
  library  the work alone: engine calls into the filter, output to files (bench_ledger, Google
           Benchmark); for a peer, the time its program reports for its work, the runs already in
           memory;
  command  whole processes: velto-export reading the recording file and writing the files; a
           peer's program from start to exit.
Floors: the same bytes as our files written with one write each (floor_write), and for JPEG the
encoder's own time on our pixels (floor_jpeg).
The -j rows (--only jobs runs them alone): page images and the PDF command with -j 1 and with every
processor, and 1,000 one-page recordings as 1,000 commands against one batch command; each again on
two processors (taskset), where -j must not be slower than -j 1.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

from bench_util import fresh, log

# name, our command name, pages, the job file, extra velto-export options
DATA = "numbers=point columns=position"
FORMATS = [
    ("html", "html", 1000, "ledger.htm", []),
    ("css2", "css2", 1000, "ledger.htm", []),
    ("rtf", "rtf", 1000, "ledger.rtf", []),
    ("pdf", "pdf", 1000, "ledger.pdf", ["--set", "pdf.creationdate=20261222", "--set", "pdf.compress=no"]),
    ("xls", "xls", 250, "ledger.xls", []),
    ("xlsx", "xlsx", 250, "ledger.xlsx", ["--set", "xlsx.numbers=no", "--set", "xlsx.columns=order"]),
    ("wk1", "wk1", 1000, "ledger.wk1", []),
    ("wq1", "wq1", 500, "ledger.wq1", []),
    ("bmp", "bmp", 100, "ledger.bmp", ["--set", "bmp.pixelformat=24"]),
    ("bmp8", "bmp", 100, "ledger.bmp", ["--set", "bmp.pixelformat=8"]),
    ("jpeg", "jpeg", 100, "ledger.jpg", ["--set", "jpeg.pixelformat=24"]),
]
PAGES = {name: pages for name, _, pages, _, _ in FORMATS}
# The worksheet writers with their cells as data (numbers and dates, columns by position), at the
# command level, each beside its row with the options off.
DATA_FORMATS = [
    (name + " " + DATA, fmt, pages, job, ["--set", fmt + ".numbers=point", "--set", fmt + ".columns=position"])
    for name, fmt, pages, job, _ in FORMATS if name in ("xls", "xlsx", "wk1", "wq1")
]


def timed(command, env=None):
    """Runs command; returns (wall seconds, the work_seconds it printed or None)."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit("failed: %s\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    work = None
    for line in done.stdout.splitlines():
        if line.startswith("work_seconds "):
            work = float(line.split()[1])
    return wall, work


def repeat(reps, command, before=None):
    walls, works = [], []
    for _ in range(reps):
        if before:
            before()
        wall, work = timed(command)
        walls.append(wall)
        if work is not None:
            works.append(work)
    return statistics.median(walls), (statistics.median(works) if works else None)


def library_times(build, work, reps, recording):
    """Medians of bench_ledger's benchmarks, in seconds, by benchmark name."""
    out = os.path.join(work, "ours")
    command = [os.path.join(build, "bench", "bench_ledger"), "--out=" + out, "--recording=" + recording,
               "--benchmark_repetitions=%d" % reps, "--benchmark_min_time=0",
               "--benchmark_format=json", "--benchmark_report_aggregates_only=true"]
    done = subprocess.run(command, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise SystemExit("bench_ledger failed")
    times = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        # With one repetition there are no aggregates: the run itself is the figure.
        if b.get("aggregate_name") == "median" or (reps == 1 and b.get("run_type") == "iteration"):
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            times[b["run_name"].replace("/real_time", "")] = b["real_time"] * scale
    return times, out


def machine():
    """nproc, the CPU model and the memory, for the table's caption."""
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        kib = int(f.readline().split()[1])
    return "%d processors (%s), %.0f GiB memory" % (os.cpu_count(), model, kib / 1048576)


def ratio(a, b):
    return a / b if a and b else float("nan")


def processors():
    """The processors this process may run on (what velto-export's -j defaults to)."""
    return len(os.sched_getaffinity(0))


def two_processors():
    """taskset's prefix that runs a command on two processors, or None when there are fewer."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2 or not shutil.which("taskset"):
        return None
    return ["taskset", "-c", "%d,%d" % (cpus[0], cpus[1])]


def jobs_rows(build, work, reps):
    """The -j rows: returns (rows, goals, two-processor comparison), rows as (name, program, seconds)."""
    bench = os.path.join(build, "bench")
    peers = os.path.join(bench, "peers")
    command = os.path.join(build, "velto-export")
    n = processors()
    two = two_processors()
    rows, goals, pairs = [], [], []

    def goal(text, value, bound, higher=True):
        met = value >= bound if higher else value <= bound
        goals.append((text, "%.3f" % value, ("at least " if higher else "at most ") + "%g" % bound,
                      "met" if met else "NOT met"))

    recordings = {}
    for pages in (1, 100, 1000):
        recordings[pages] = os.path.join(work, "jobs-ledger%d.json" % pages)
        subprocess.run([os.path.join(bench, "ledger_recording"), "recording", str(pages), recordings[pages]],
                       check=True)

    def ours(name, fmt, pages, job, extra, jobs, prefix=()):
        out = os.path.join(work, "jobs", name)
        argv = list(prefix) + [command, "-q", "-f", fmt, "-o", os.path.join(out, job)] + extra + (
            ["-j", str(jobs)] if jobs else []) + [recordings[pages]]
        return repeat(reps, argv, before=lambda: fresh(out))[0]

    peer_dir = fresh(os.path.join(work, "jobs-peers"))
    cases = [("bmp 24-bit", "bmp", 100, "ledger.bmp", ["--set", "bmp.pixelformat=24"],
              ("cairo", [os.path.join(peers, "peer_cairo_image"), "bmp", os.path.join(peer_dir, "bmp"), "100"],
               os.path.join(peer_dir, "bmp")), 0.2),
             ("jpeg 24-bit", "jpeg", 100, "ledger.jpg", ["--set", "jpeg.pixelformat=24"],
              ("cairo", [os.path.join(peers, "peer_cairo_image"), "jpeg", os.path.join(peer_dir, "jpeg"), "100"],
               os.path.join(peer_dir, "jpeg")), 0.2),
             ("pdf uncompressed", "pdf", 1000, "ledger.pdf",
              ["--set", "pdf.creationdate=20261222", "--set", "pdf.compress=no"],
              ("libharu", [os.path.join(peers, "peer_hpdf"), os.path.join(peer_dir, "h.pdf"), "1000"], None), 0.35),
             ("pdf compressed", "pdf", 1000, "ledger.pdf", ["--set", "pdf.creationdate=20261222"],
              ("libharu compressed",
               [os.path.join(peers, "peer_hpdf"), os.path.join(peer_dir, "hz.pdf"), "1000", "compress"], None), 0.35)]
    for name, fmt, pages, job, extra, (peer_name, peer_argv, peer_out), bound in cases:
        log("-j rows: %s" % name)
        one = ours(name, fmt, pages, job, extra, 1)
        every = ours(name, fmt, pages, job, extra, n)
        peer = repeat(reps, peer_argv, before=(lambda d=peer_out: fresh(d)) if peer_out else None)[0]
        rows.append((name, pages, "Velto Filters -j 1", one, ""))
        rows.append((name, pages, "Velto Filters -j %d" % n, every, "%.2fx -j 1's speed" % ratio(one, every)))
        rows.append((name, pages, peer_name, peer, "ours with -j %d: %.3fx its time" % (n, ratio(every, peer))))
        label = name.split()[0].upper() + (name[3:] if name.startswith("pdf") else "")
        goal("%s: ours with every processor / %s (command)" % (label, peer_name),
             ratio(every, peer), bound, False)
        if two:
            pairs.append((name, ours(name, fmt, pages, job, extra, 1, two), ours(name, fmt, pages, job, extra, 0, two)))

    log("-j rows: 1,000 one-page recordings")
    inputs = fresh(os.path.join(work, "jobs-inputs"))
    with open(recordings[1]) as f:
        text = f.read()
    names = []
    for i in range(1000):
        names.append(os.path.join(inputs, "r%04d.json" % i))
        with open(names[-1], "w") as f:
            f.write(text)
    out = os.path.join(work, "jobs", "many")
    pdf = ["--set", "pdf.creationdate=20261222"]

    def loop(prefix=()):
        start = time.perf_counter()
        for name in names:
            stem = os.path.splitext(os.path.basename(name))[0]
            subprocess.run(list(prefix) + [command, "-q", "-f", "pdf", "-o", os.path.join(out, stem + ".pdf")] + pdf +
                           [name], check=True, stdout=subprocess.DEVNULL)
        return time.perf_counter() - start

    def looped(prefix=()):
        times = []
        for _ in range(max(1, reps // 2)):
            fresh(out)
            times.append(loop(prefix))
        return statistics.median(times)

    def batch(jobs, prefix=()):
        return repeat(reps, list(prefix) + [command, "-q", "-f", "pdf", "-o", out] + pdf +
                      (["-j", str(jobs)] if jobs else []) + names, before=lambda: fresh(out))[0]

    many_loop = looped()
    many_one = batch(1)
    many_every = batch(n)
    rows.append(("pdf, 1,000 recordings", 1, "1,000 commands", many_loop, ""))
    rows.append(("pdf, 1,000 recordings", 1, "one batch command -j 1", many_one,
                 "%.1fx faster than the commands" % ratio(many_loop, many_one)))
    rows.append(("pdf, 1,000 recordings", 1, "one batch command -j %d" % n, many_every,
                 "%.1fx faster than the commands" % ratio(many_loop, many_every)))
    goal("1,000 recordings: 1,000 commands / one batch command", ratio(many_loop, many_every), 10)
    if two:
        pairs.append(("pdf, 1,000 recordings (batch)", batch(1, two), batch(0, two)))
    for name, one, every in pairs:
        goal("2 processors, %s: default -j / -j 1" % name, ratio(every, one), 1.05, False)
    return rows, goals, pairs


def print_jobs(rows, goals, pairs, reps):
    print("Processors this process may run on: %d (os.cpu_count() %d)" % (processors(), os.cpu_count()))
    print("The -j rows, medians of %d runs, command seconds" % reps)
    print()
    print("| Workload | Pages | Program | Command s | Ratio |")
    print("|---|---|---|---|---|")
    for name, pages, who, seconds, note in rows:
        print("| %s | %d | %s | %.4f | %s |" % (name, pages, who, seconds, note))
    print()
    if pairs:
        print("On two processors (taskset): -j 1 against the default -j (2)")
        print()
        print("| Workload | -j 1 s | -j 2 s | -j 2 / -j 1 |")
        print("|---|---|---|---|")
        for name, one, every in pairs:
            print("| %s | %.4f | %.4f | %.2f |" % (name, one, every, ratio(every, one)))
        print()
    print("| Goal | Figure | Bound | |")
    print("|---|---|---|---|")
    for g in goals:
        print("| " + " | ".join(g) + " |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--work", default=None)
    parser.add_argument("--only", choices=["jobs"], default=None)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    peers = os.path.join(bench, "peers")
    work = fresh(os.path.abspath(args.work or os.path.join(build, "bench-work")))
    reps = args.reps
    here = os.path.dirname(os.path.abspath(__file__))
    if args.only == "jobs":
        print("Machine: %s" % machine())
        print_jobs(*jobs_rows(build, work, reps), reps)
        return

    log("writing the recordings")
    recordings = {}
    for pages in sorted(set(PAGES.values()) | {10000}):
        recordings[pages] = os.path.join(work, "ledger%d.json" % pages)
        subprocess.run([os.path.join(bench, "ledger_recording"), "recording", str(pages), recordings[pages]],
                       check=True)
    table = os.path.join(work, "ledger250.tsv")
    subprocess.run([os.path.join(bench, "ledger_recording"), "table", "250", table], check=True)

    log("library level: our writers (bench_ledger, %d repetitions)" % reps)
    lib, ours_out = library_times(build, work, reps, recordings[1000])

    log("command level: velto-export")
    cmd = {}
    for name, fmt, pages, job, extra in FORMATS + DATA_FORMATS:
        out = os.path.join(work, "cmd", name)
        command = [os.path.join(build, "velto-export"), "-q", "-f", fmt, "-o", os.path.join(out, job)] + extra + [
            recordings[pages]]
        cmd[name], _ = repeat(reps, command, before=lambda out=out: fresh(out))
    # Reading alone, as the command does it: the whole recording read and checked, nothing written.
    cmd["read"], _ = repeat(reps, [os.path.join(build, "velto-export"), "--check", recordings[1000]])
    pdf10k = os.path.join(work, "cmd", "pdf10000")
    cmd["pdf/10000"], _ = repeat(max(3, reps // 2), [os.path.join(build, "velto-export"), "-q", "-f", "pdf", "-o",
                                                    os.path.join(pdf10k, "ledger.pdf"), recordings[10000]],
                                 before=lambda: fresh(pdf10k))

    log("command level: the multilingual ledger")
    # The same ledger with one run in ten in Greek, Cyrillic or Chinese, to PDF and to the page
    # images, beside the Windows-1252 ledger: time and the PDF's size.
    intl = {}
    for name, fmt, pages, job, extra in FORMATS:
        if name not in ("pdf", "bmp", "jpeg"):
            continue
        source = os.path.join(work, "ledger%d-intl.json" % pages)
        if not os.path.exists(source):
            subprocess.run([os.path.join(bench, "ledger_recording"), "multilingual", str(pages), source], check=True)
        out = os.path.join(work, "cmd-intl", name)
        command = [os.path.join(build, "velto-export"), "-q", "-f", fmt, "-o", os.path.join(out, job)] + extra + [
            source]
        intl[name], _ = repeat(reps, command, before=lambda out=out: fresh(out))
    sizes = {which: os.path.getsize(os.path.join(work, which, "pdf", "ledger.pdf")) for which in ("cmd", "cmd-intl")}

    log("peers")
    peer = {}  # (format, peer) -> (command seconds, library seconds)
    p = os.path.join(work, "peers")
    fresh(p)
    peer[("pdf", "libharu")] = repeat(reps, [os.path.join(peers, "peer_hpdf"), os.path.join(p, "h.pdf"), "1000"])
    peer[("pdf", "cairo")] = repeat(reps, [os.path.join(peers, "peer_cairo_pdf"), os.path.join(p, "c.pdf"), "1000"])
    peer[("xls", "libxlsxwriter")] = repeat(reps, [os.path.join(peers, "peer_xlsxwriter"),
                                                  os.path.join(p, "x.xlsx"), "250"])
    # The same program is the peer of our XLSX writer: the same workbook from the same library.
    peer[("xlsx", "libxlsxwriter")] = peer[("xls", "libxlsxwriter")]
    peer[("xls", "xlwt")] = repeat(reps, ["/usr/bin/python3", os.path.join(here, "peers", "peer_xlwt.py"), table,
                                         os.path.join(p, "w.xls")])
    for kind in ("bmp", "jpeg"):
        d = os.path.join(p, kind)
        peer[(kind, "cairo")] = repeat(reps, [os.path.join(peers, "peer_cairo_image"), kind, d, "100"],
                                       before=lambda d=d: fresh(d))

    log("floors")
    floor = {}
    for name, _, _, _, _ in FORMATS:
        d = os.path.join(work, "floor", name)
        _, floor[name] = repeat(reps, [os.path.join(peers, "floor_write"), os.path.join(ours_out, name), d],
                                before=lambda d=d: fresh(d))
    d = os.path.join(work, "floor", "encoder")
    _, floor["jpeg encoder"] = repeat(reps, [os.path.join(peers, "floor_jpeg"), os.path.join(ours_out, "bmp"), d],
                                      before=lambda d=d: fresh(d))

    # The table.
    rows = []
    def row(fmt, who, pages, library, command, note=""):
        rows.append((fmt, who, str(pages), "%.4f" % library if library else "-",
                     "%.4f" % command if command else "-", note))
    goals = []
    for name, _, pages, _, _ in FORMATS:
        ours_lib = lib.get("Ledger/%s/%d" % (name, pages))
        row(name, "Velto Filters", pages, ours_lib, cmd[name])
        for (f, who), (c, l) in sorted(peer.items()):
            if f == name:
                row("", who, pages, l, c, "ours %.2fx faster (library), %.2fx (command)" % (
                    ratio(l, ours_lib), ratio(c, cmd[name])))
        row("", "floor: one write per file", pages, floor[name], None,
            "ours %.2fx the floor" % ratio(ours_lib, floor[name]))
        if name == "jpeg":
            row("", "floor: libjpeg on our pixels", pages, floor["jpeg encoder"], None,
                "ours %.2fx the encoder" % ratio(ours_lib, floor["jpeg encoder"]))
        for data_name, _, data_pages, _, _ in DATA_FORMATS:
            if data_name.split()[0] == name:
                row("", "Velto Filters, " + DATA, data_pages, None, cmd[data_name],
                    "%.2fx the time with the options off (command)" % ratio(cmd[data_name], cmd[name]))
        if name == "xlsx":
            row("", "Velto Filters", 1000, lib.get("Ledger/xlsx/1000"), None,
                "%.2fx the time of 250 pages (library)" % ratio(lib.get("Ledger/xlsx/1000"), ours_lib))

    def goal(text, value, bound, higher=True):
        met = value >= bound if higher else value <= bound
        goals.append((text, "%.2f" % value, ("at least " if higher else "at most ") + "%g" % bound,
                      "met" if met else "NOT met"))

    def libof(name):
        return lib.get("Ledger/%s/%d" % (name, PAGES[name]))

    fastest_pdf = min(peer[("pdf", "libharu")][1], peer[("pdf", "cairo")][1])
    goal("PDF: faster peer / ours (library)", ratio(fastest_pdf, libof("pdf")), 2)
    goal("PDF: faster peer / ours (command)",
         ratio(min(peer[("pdf", "libharu")][0], peer[("pdf", "cairo")][0]), cmd["pdf"]), 2)
    goal("XLS: libxlsxwriter / ours (library)", ratio(peer[("xls", "libxlsxwriter")][1], libof("xls")), 2)
    goal("XLS: xlwt / ours (library)", ratio(peer[("xls", "xlwt")][1], libof("xls")), 10)
    goal("XLS: libxlsxwriter / ours (command)", ratio(peer[("xls", "libxlsxwriter")][0], cmd["xls"]), 2)
    goal("XLS: xlwt / ours (command)", ratio(peer[("xls", "xlwt")][0], cmd["xls"]), 10)
    goal("BMP: cairo / ours (library)", ratio(peer[("bmp", "cairo")][1], libof("bmp")), 2)
    goal("BMP: cairo / ours (command)", ratio(peer[("bmp", "cairo")][0], cmd["bmp"]), 2)
    goal("JPEG: cairo / ours (library)", ratio(peer[("jpeg", "cairo")][1], libof("jpeg")), 1.25)
    goal("JPEG: cairo / ours (command)", ratio(peer[("jpeg", "cairo")][0], cmd["jpeg"]), 1.25)
    goal("JPEG: ours / the encoder on our pixels", ratio(libof("jpeg"), floor["jpeg encoder"]), 1.2, False)
    for name in ("html", "css2", "rtf", "wk1", "wq1"):
        goal("%s: ours / the floor" % name.upper(), ratio(libof(name), floor[name]), 3, False)
    read = cmd["read"]
    goal("reading the recording / PDF export (command)", ratio(read, cmd["pdf"]), 1 / 3, False)
    goal("PDF 10,000 / 1,000 pages (library)", ratio(lib.get("Ledger/pdf/10000"), libof("pdf")), 11, False)
    goal("PDF 10,000 / 1,000 pages (command)", ratio(cmd["pdf/10000"], cmd["pdf"]), 11, False)

    print("Machine: %s" % machine())
    print("Ledger workload, medians of %d runs, seconds" % reps)
    print()
    print("| Format | Program | Pages | Library s | Command s | Ratio |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()
    print("Reading the 1,000-page recording alone (velto-export --check): %.4f s (%.0f%% of the PDF command's "
          "%.4f s); in the library, without starting a process: %.4f s" % (
              read, 100 * ratio(read, cmd["pdf"]), cmd["pdf"], lib.get("ReadRecording")))
    print("The PDF command's time beyond the library's export (reading not hidden behind the export, the "
          "process's start): %.4f s, %.0f%% of the command (the recording is read on a thread of its own)" % (
              cmd["pdf"] - libof("pdf"), 100 * ratio(cmd["pdf"] - libof("pdf"), cmd["pdf"])))
    print("PDF, 10,000 pages: library %.4f s, command %.4f s" % (lib.get("Ledger/pdf/10000"), cmd["pdf/10000"]))
    print()
    print("The multilingual ledger (one run in ten in Greek, Cyrillic or Chinese: embedded subset fonts in the PDF, "
          "fallback faces in the images) against the Windows-1252 ledger, command seconds:")
    print()
    print("| Format | Pages | Windows-1252 s | Multilingual s | Ratio | PDF size, Windows-1252 | PDF size, multilingual |")
    print("|---|---|---|---|---|---|---|")
    for name in ("pdf", "bmp", "jpeg"):
        size = ("%.1f MB | %.1f MB" % (sizes["cmd"] / 1e6, sizes["cmd-intl"] / 1e6)) if name == "pdf" else "- | -"
        print("| %s | %d | %.4f | %.4f | %.2f | %s |" % (name, PAGES[name], cmd[name], intl[name],
                                                         ratio(intl[name], cmd[name]), size))
    print()
    print("8-bit bitmaps (the default) for comparison: library %.4f s, command %.4f s" % (libof("bmp8"), cmd["bmp8"]))
    print()
    print("| Goal | Figure | Bound | |")
    print("|---|---|---|---|")
    for g in goals:
        print("| " + " | ".join(g) + " |")
    print()
    print_jobs(*jobs_rows(build, work, reps), reps)


if __name__ == "__main__":
    main()
