# Exports from several threads at once, and export() called again from the Python code an export
# runs (its pages, a signal handler): every call gets its own files and options, or a clear error,
# and none waits for ever.
import os
import re
import subprocess
import sys
import textwrap
import threading
import zlib

import pytest

import veltofilters

def pdf_text(data):
    """A PDF's bytes with those of its compressed streams (object streams among them) inflated."""
    parts = [data]
    for m in re.finditer(rb"/FlateDecode[^>]*>>\r\nstream\r\n", data):
        try:
            parts.append(zlib.decompressobj().decompress(data[m.end():]))
        except zlib.error:
            pass
    return b"".join(parts)


# What each call of the concurrent test exports: one format, or several into a folder.
FORMAT_SETS = ["pdf", "rtf", "html,pdf", "xls", "css2,rtf,pdf"]


def test_exports_from_eight_threads_all_succeed_with_their_own_files(in_tmp):
    """8 threads x 200 exports, the formats and options differing from call to call, with calls
    of formats() among them: each call writes its files with its own options and its own text, and
    a call without options gets the defaults, not another call's."""
    threads_count, calls = 8, 200
    errors, listed = [], []
    all_formats = veltofilters.formats()

    def run(t):
        for c in range(calls):
            tag = f"{t}.{c}"
            formats = FORMAT_SETS[(t + c) % len(FORMAT_SETS)]
            several = "," in formats
            output = f"out/{tag}" if several else f"out/{tag}.{'htm' if formats == 'html' else formats}"
            options = {"pdf_author": f"Author {tag}", "html_title": f"Title {tag}", "css2_title": f"Title {tag}"}
            options = options if c % 2 == 0 else {}
            rec = {"pages": [{"runs": [{"x": 100, "y": 100, "text": f"Text {tag}"}]}]}
            try:
                files = veltofilters.export(rec, formats, output=output, threads=1, **options)
                listed.append((tag, formats, output, bool(options), files))
                if c % 10 == 0 and veltofilters.formats() != all_formats:
                    errors.append((tag, "formats() changed"))
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append((tag, repr(e)))

    workers = [threading.Thread(target=run, args=(t,)) for t in range(threads_count)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert errors == []
    assert len(listed) == threads_count * calls
    for tag, formats, output, optioned, files in listed:
        expected = []
        for f in formats.split(","):
            if "," not in formats:
                expected.append(output)
            elif f in ("html", "css2"):
                expected.append(f"{output}/{f}/RPT0001.HTM")
            else:
                expected.append(f"{output}/{f}/report.{f}")
        assert sorted(files) == sorted(expected), tag
        for name in files:
            data = open(name, "rb").read()
            if name.endswith(".pdf"):
                # Without options the default: no author at all.
                text = pdf_text(data)
                if optioned:
                    assert f"/Author (Author {tag})".encode() in text, (tag, name)
                else:
                    assert b"/Author" not in text, (tag, name)
            elif name.endswith(".HTM"):
                assert (f"Title {tag}".encode() in data) == optioned and b"Text " + tag.encode() in data, (tag, name)
            elif name.endswith(".rtf"):
                assert f"Text {tag}".encode() in data, (tag, name)


# Each row runs in a process of its own under a timeout, so that an export that waits for itself
# fails the row instead of stopping the suite. PAGES is a recording of pages, PAGE(i) one page.
PROLOGUE = textwrap.dedent("""
    import os, signal, sys, threading, time, warnings, veltofilters
    warnings.simplefilter("ignore", veltofilters.Warning)
    def PAGE(i):
        return {"runs": [{"x": 100, "y": 100, "text": f"page {i}"}]}
    SMALL = {"pages": [PAGE(0)]}
""")

REENTRANT_ROWS = {
    # The pages call export(): it raises at once, and the outer export fails with that error.
    "from the pages": ("""
        def pages():
            yield PAGE(0)
            veltofilters.export(SMALL, "pdf", output="inner.pdf")
            yield PAGE(1)
        try:
            veltofilters.export({"pages": pages()}, "pdf", output="outer.pdf")
        except RuntimeError as e:
            print(e)
        print(os.path.exists("outer.pdf"), os.path.exists("inner.pdf"))
    """, "export() cannot be called from inside the pages of another export: exports run one at a time\n"
         "False False\n"),
    # Pages that catch the error go on, and the outer export completes.
    "caught by the pages": ("""
        def pages():
            yield PAGE(0)
            try:
                veltofilters.export(SMALL, "pdf", output="inner.pdf")
            except RuntimeError:
                print("refused")
            yield PAGE(1)
        print(veltofilters.export({"pages": pages()}, "pdf", output="outer.pdf"))
    """, "refused\n['outer.pdf']\n"),
    # A signal handler that exports, run while an export pulls its pages.
    "from a signal handler": ("""
        def handler(signum, frame):
            try:
                veltofilters.export(SMALL, "pdf", output="inner.pdf")
            except RuntimeError:
                print("refused")
        signal.signal(signal.SIGUSR1, handler)
        def pages():
            yield PAGE(0)
            os.kill(os.getpid(), signal.SIGUSR1)
            for i in range(1, 200):
                yield PAGE(i)
        print(veltofilters.export({"pages": pages()}, "pdf", output="outer.pdf"))
    """, "refused\n['outer.pdf']\n"),
    # The pages start an export on another thread: it waits, without the GIL, for the outer one,
    # whose pages need the GIL, and then runs.
    "on another thread started by the pages": ("""
        done = {}
        def inner():
            done["inner"] = veltofilters.export(SMALL, "pdf", output="inner.pdf")
        def pages():
            for i in range(100):
                if i == 1:
                    other = threading.Thread(target=inner)
                    other.start()
                    done["thread"] = other
                yield PAGE(i)
        print(veltofilters.export({"pages": pages()}, "pdf", output="outer.pdf"))
        done["thread"].join()
        print(done["inner"])
    """, "['outer.pdf']\n['inner.pdf']\n"),
    # The list of formats is there for the pages, on their thread and on one they wait for.
    "formats() from the pages": ("""
        seen = []
        def pages():
            seen.append(veltofilters.formats())
            other = threading.Thread(target=lambda: seen.append(veltofilters.formats()))
            other.start()
            other.join()
            yield PAGE(0)
        print(veltofilters.export({"pages": pages()}, "pdf", output="outer.pdf"))
        print(len(seen), seen[0] == seen[1] == veltofilters.formats())
    """, "['outer.pdf']\n2 True\n"),
    # Ctrl-C stops a main thread that waits for another thread's export; the module works on.
    "interrupted while waiting": ("""
        inside, go = threading.Event(), threading.Event()
        def held():
            inside.set()
            go.wait(30)
            yield PAGE(0)
        other = threading.Thread(target=lambda: print(veltofilters.export({"pages": held()}, "pdf", output="a.pdf")))
        other.start()
        inside.wait()
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            veltofilters.export(SMALL, "pdf", output="b.pdf")
        except KeyboardInterrupt:
            print("interrupted", os.path.exists("b.pdf"))
        go.set()
        other.join()
        print(veltofilters.export(SMALL, "pdf", output="b.pdf"))
    """, "interrupted False\n['a.pdf']\n['b.pdf']\n"),
}


@pytest.mark.parametrize("row", REENTRANT_ROWS)
def test_export_called_from_an_exports_own_code(in_tmp, row):
    script, expected = REENTRANT_ROWS[row]
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(veltofilters.__file__)))
    try:
        done = subprocess.run([sys.executable, "-c", PROLOGUE + textwrap.dedent(script)], cwd=in_tmp, env=env,
                              capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{row}: still running after 60 s")
    assert done.returncode == 0, done.stderr
    assert done.stdout == expected
