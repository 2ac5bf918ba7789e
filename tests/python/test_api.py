# What a Python programmer meets first: the version, the names a star import gives, the signatures
# and type stubs that editors and mypy read, exports kept in memory or sent to standard output, and
# errors that name the place in the caller's own data.
import decimal
import fractions
import inspect
import io
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import veltofilters
from conftest import require_readers

RUN = {"x": 200, "y": 300, "text": "Sales 2026"}


def recording(*runs):
    return {"paper": {"width": 2100, "height": 2970}, "pages": [{"runs": list(runs or [RUN])}]}


def pdftotext(data):
    require_readers("pdftotext")
    return subprocess.run(["pdftotext", "-", "-"], input=data, check=True, capture_output=True).stdout.decode()


def test_version_is_the_projects():
    assert veltofilters.__version__ == os.environ["VELTO_PROJECT_VERSION"]


def test_a_star_import_leaves_the_builtin_warning_alone():
    names = {}
    exec("from veltofilters import *", names)
    assert "Warning" not in names and names["ExportWarning"] is veltofilters.ExportWarning
    assert sorted(n for n in names if n != "__builtins__") == sorted(veltofilters.__all__)
    # The old name still catches what is warned, for the programs that use it.
    assert veltofilters.Warning is veltofilters.ExportWarning
    assert issubclass(veltofilters.ExportWarning, UserWarning)


@pytest.mark.parametrize("function, signature", [
    (veltofilters.export, "(recording, formats, *, output=None, options=None, threads=None, **keywords)"),
    (veltofilters.export_bytes, "(recording, format, *, options=None, threads=None, **keywords)"),
    (veltofilters.formats, "()"),
    (veltofilters.text, "(x, y, text, *, font=None, background=None, align=None, link=None)"),
    (veltofilters.line, "(x1, y1, x2, y2, *, width=1, color=None, dash=False)"),
    (veltofilters.box, "(x, y, width, height, *, fill=None, border=None, border_color=None, border_dash=False)"),
    (veltofilters.picture, "(x, y, width, height, picture)"),
    (veltofilters.Picture, "(data, description='')"),
    (veltofilters.Picture.from_file, "(path, description='')"),
], ids=lambda f: getattr(f, "__qualname__", None))
def test_every_function_has_its_signature(function, signature):
    assert str(inspect.signature(function)) == signature
    # The docstring says what the function does after its signature.
    assert function.__doc__.strip() and not function.__doc__.startswith("(")


def test_the_stubs_match_the_module():
    """stubtest imports the module and compares every name, argument and default with the stubs:
    a function added without its stub, or an argument renamed, fails here."""
    allowlist = pathlib.Path(__file__).with_name("stubtest-allowlist.txt")
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "veltofilters", "--allowlist", str(allowlist)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr


TYPED_EXAMPLE = '''
import io
import pathlib
import veltofilters
from veltofilters import ExportWarning, RecordingError, box, export, export_bytes, line, text

runs = [text(200, 300, "Total", font="body", align="right", link=2), line(100, 350, 2000, 350, dash=True),
        box(100, 400, 500, 60, fill="#FF0000", border=2)]
rec = {"fonts": {"body": {"name": "Arial", "size": 12}}, "pages": [{"runs": runs}, {"runs": runs}]}
files: list[str] = export(rec, ["pdf", "rtf"], output=pathlib.Path("out"), pdf_title="Sales", threads=2)
data: bytes = export_bytes(rec, "pdf", options={"pdf": {"author": "Finance"}})
export(rec, "rtf", output=io.BytesIO())
try:
    export("missing.json", "pdf")
except RecordingError as e:
    message: str = str(e)
except veltofilters.ExportError as e:
    done: list[str] = e.files
picture = veltofilters.Picture(b"", description="x") if False else None
version: str = veltofilters.__version__
print(len(files), data[:4].decode(), issubclass(ExportWarning, UserWarning))
'''

# Each line a mistake mypy must report, with a word of its message.
TYPE_ERRORS = [
    ('veltofilters.export({"pages": []}, "pdf", threads="4")', "threads"),
    ('n: int = veltofilters.export({"pages": []}, "pdf")', "List[str]"),
    ("veltofilters.text(1, 2, 3)", "text"),
    ('p: veltofilters.Picture = veltofilters.picture(1, 2, 3, 4, "logo")', "Picture"),
    ('veltofilters.line(1, 2, 3, 4, dash="yes")', "dash"),
    ('veltofilters.export({"pages": []}, "pdf", html_title=1.5)', "html_title"),
    ("veltofilters.outline_of_nothing()", "outline_of_nothing"),
]


def test_mypy_reads_the_types_of_a_program(in_tmp):
    (in_tmp / "good.py").write_text(TYPED_EXAMPLE)
    (in_tmp / "bad.py").write_text("import veltofilters\n" + "".join(line + "\n" for line, _ in TYPE_ERRORS))
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                           "good.py", "bad.py"], capture_output=True, text=True, cwd=in_tmp)
    reported = {}
    for out in done.stdout.splitlines():
        if ": error: " in out:
            where, message = out.split(": error: ", 1)
            reported.setdefault(where, []).append(message)
    expected = {f"bad.py:{i}" for i in range(2, 2 + len(TYPE_ERRORS))}
    assert set(reported) == expected, done.stdout
    for i, (_, word) in enumerate(TYPE_ERRORS, start=2):
        assert word in " ".join(reported[f"bad.py:{i}"]), reported[f"bad.py:{i}"]
    # The typed program runs as typed.
    ran = subprocess.run([sys.executable, "good.py"], capture_output=True, text=True, cwd=in_tmp)
    assert ran.returncode == 0 and ran.stdout == "2 %PDF True\n", ran.stderr


def file_export(tmp, fmt, rec=None):
    name = tmp / f"on-disk.{fmt}"
    veltofilters.export(rec or recording(), fmt, output=name)
    return name.read_bytes()


class Parts:
    """A file object of the caller's own, whose write() says nothing of what it took."""

    def __init__(self):
        self.parts = []

    def write(self, data):
        self.parts.append(bytes(data))


class Stuck:
    """A file object that never takes anything: the export must not wait for it for ever."""

    def write(self, data):
        return 0


@pytest.mark.parametrize("how", ["export_bytes", "BytesIO", "own writer", "open file", "unbuffered file"])
def test_a_one_file_format_in_memory_is_the_file_it_writes(in_tmp, how):
    """RTF's bytes are fixed: in memory they are those of the file; a PDF in memory reads back."""
    for fmt in ["rtf", "pdf"]:
        if how == "export_bytes":
            data = veltofilters.export_bytes(recording(), fmt)
        elif how == "BytesIO":
            out = io.BytesIO()
            assert veltofilters.export(recording(), fmt, output=out) == []
            data = out.getvalue()
        elif how == "own writer":
            out = Parts()
            assert veltofilters.export(recording(), fmt, output=out) == []
            data = b"".join(out.parts)
        else:
            with open("taken", "wb", buffering=0 if how == "unbuffered file" else -1) as out:
                out.write(b"before ")
                assert veltofilters.export(recording(), fmt, output=out) == []
            data = pathlib.Path("taken").read_bytes()
            assert data.startswith(b"before ")
            data = data[len(b"before "):]
        assert isinstance(data, bytes)
        if fmt == "rtf":
            assert data == file_export(in_tmp, "rtf")
        else:
            assert data.startswith(b"%PDF-") and "Sales 2026" in pdftotext(data)
    # Nothing else is left behind: no file of the export beside the caller's.
    assert sorted(p.name for p in in_tmp.iterdir()) == ["on-disk.rtf"] + (["taken"] if "file" in how else [])


def test_a_warning_of_an_export_in_memory_names_the_file_as_the_caller_would(in_tmp):
    with pytest.warns(veltofilters.ExportWarning) as caught:
        data = veltofilters.export_bytes({"pages": [{"runs": []}]}, "pdf")
    assert data.startswith(b"%PDF-")
    assert [str(w.message) for w in caught] == [
        "report.pdf: the PDF has no pages, as no page of the recording holds text or drawings; some readers refuse "
        "such a file"]


def test_dash_is_standard_output(in_tmp):
    script = textwrap.dedent("""
        import veltofilters
        print("first", flush=False)
        veltofilters.export({"pages": [{"runs": [{"x": 200, "y": 300, "text": "Sales 2026"}]}]}, "rtf", output="-")
    """)
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(veltofilters.__file__)))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, cwd=in_tmp, env=env)
    assert done.returncode == 0, done.stderr
    rtf = file_export(in_tmp, "rtf", {"pages": [{"runs": [RUN]}]})
    assert done.stdout == b"first\n" + rtf
    assert not (in_tmp / "-").exists()


@pytest.mark.parametrize("formats, output, error, message", [
    ("html", io.BytesIO(), veltofilters.OptionError, ": html writes a file for each page"),
    ("png", "-", veltofilters.OptionError, ": png writes a file for each page"),
    (["pdf", "rtf"], io.BytesIO(), veltofilters.OptionError, ", not several"),
    ("all", "-", veltofilters.OptionError, ", not several"),
    ("rtf", io.StringIO(), TypeError, "output: a text stream cannot take an export's bytes"),
    ("rtf", 42, TypeError, "output: expected a file or folder name"),
    ("rtf", Stuck(), ValueError, "output: the file object took none of the bytes given to its write()"),
])
def test_outputs_a_format_cannot_take_are_refused(in_tmp, formats, output, error, message):
    with pytest.raises(error) as e:
        veltofilters.export(recording(), formats, output=output)
    assert message in str(e.value)
    if error is veltofilters.OptionError:
        assert str(e.value).startswith("output: a file object (or \"-\", standard output) takes one format that "
                                       "writes one file (wk1, wq1, xls, rtf, pdf, xlsx)")
    assert list(in_tmp.iterdir()) == []


class Opaque:
    pass


# (what the first run is given, what is raised: an exception class and its message, or None where the
# value is taken, with the value it is taken as).
PLACES = [
    ({"x": 1, "y": 2}, veltofilters.RecordingError,
     'pages[0].runs[0]: missing key "text": every run needs "x", "y" and "text"'),
    ({"x": "left", "y": 2, "text": "a"}, veltofilters.RecordingError,
     "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found a string"),
    ({"x": 1, "y": 2, "text": b"Sales"}, TypeError,
     "pages[0].runs[0].text: a bytes value cannot go in a recording: decode it to str (a picture's bytes go in a "
     "veltofilters.Picture)"),
    ({"x": 1, "y": 2, "text": "a", "font": {"name": "Arial", "style": {"bold"}}}, TypeError,
     "pages[0].runs[0].font.style: a set cannot go in a recording: it has no order, give a list or a tuple"),
    ({"x": 1, "y": 2, "text": "a", "font": {"name": "Arial", "style": frozenset({"bold"})}}, TypeError,
     "pages[0].runs[0].font.style: a frozenset cannot go in a recording: it has no order, give a list or a tuple"),
    ({"x": 1, "y": 2, "text": Opaque()}, TypeError,
     "pages[0].runs[0].text: a Opaque cannot go in a recording: it holds dict, list, tuple, str, int, float, bool and "
     "None values (and veltofilters.Picture)"),
    ({"x": 1, "y": 2, "text": "a", (1, 2): "b"}, TypeError,
     "pages[0].runs[0]: a key of type tuple: the keys of a dict are str"),
    # Numbers of other types are numbers, a whole one exact.
    ({"x": decimal.Decimal("200"), "y": fractions.Fraction(600, 2), "text": "Sales 2026"}, None, RUN),
    ({"x": decimal.Decimal("200.0"), "y": decimal.Decimal("300.4"), "text": "Sales 2026"}, None,
     {"x": 200, "y": 300.4, "text": "Sales 2026"}),
    ({"x": decimal.Decimal("NaN"), "y": 2, "text": "a"}, veltofilters.RecordingError,
     "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found NaN: JSON "
     "has no NaN or Infinity"),
]


@pytest.mark.parametrize("run, error, expected", PLACES, ids=lambda v: type(v).__name__)
@pytest.mark.parametrize("streamed", [False, True], ids=["list", "generator"])
def test_errors_name_the_place_in_the_callers_data(in_tmp, run, error, expected, streamed):
    """The second page holds the run: a generator's pages are numbered as a list's are."""
    pages = [{"runs": [RUN]}, {"runs": [run]}]
    rec = {"pages": iter(pages) if streamed else pages}
    if error is None:
        assert veltofilters.export_bytes(rec, "rtf") == veltofilters.export_bytes({"pages": [{"runs": [RUN]}, {"runs": [expected]}]}, "rtf")
        return
    with pytest.raises(error) as e:
        veltofilters.export(rec, "pdf")
    assert str(e.value) == expected.replace("pages[0]", "pages[1]")
    assert list(in_tmp.iterdir()) == []


def test_the_header_of_a_streamed_recording_is_named_from_its_root(in_tmp):
    rec = {"fonts": {"body": {"name": b"Arial"}}, "pages": iter([{"runs": [RUN]}])}
    with pytest.raises(TypeError, match=r"^fonts\.body\.name: a bytes value cannot go in a recording"):
        veltofilters.export(rec, "pdf")
    # A file is named by its line and column, as the command names it.
    pathlib.Path("bad.json").write_text('{"pages": [{"runs": [{"x": 1, "y": 2}]}]}')
    with pytest.raises(veltofilters.RecordingError, match=r'^bad\.json:1:\d+: pages\[0\]\.runs\[0\]: missing key "text"'):
        veltofilters.export("bad.json", "pdf")
