# The Python module: dicts, files and streamed pages exported as velto-export exports them, read
# back by the readers the interop tests use, and errors with the command's messages.
import json
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import veltofilters
from conftest import require_readers

FONTS = {"body": {"name": "Arial", "size": 12}, "head": {"name": "Times New Roman", "size": 16, "style": ["bold"]}}


def report(*texts, **extra):
    """A recording of one page a text."""
    pages = [{"runs": [{"x": 200, "y": 300, "text": t, "font": "head"}, {"x": 200, "y": 500, "text": "Total 1,234.50", "font": "body", "align": "left"}]} for t in texts]
    return {"paper": {"width": 2100, "height": 2970}, "fonts": FONTS, **extra, "pages": pages}


def pdftotext(path):
    require_readers("pdftotext")
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True, capture_output=True, text=True).stdout


def pdfinfo(path):
    require_readers("pdfinfo")
    out = subprocess.run(["pdfinfo", str(path)], check=True, capture_output=True, text=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def html_title_and_cells(path):
    require_readers("python3:html5lib")
    import html5lib

    doc = html5lib.parse(open(path, "rb").read(), namespaceHTMLElements=False, default_encoding="windows-1252")
    cells = ["".join(td.itertext()).strip() for td in doc.iter("td")]
    return doc.find(".//title").text, [c for c in cells if c]


def test_dict_to_pdf_and_html(in_tmp):
    files = veltofilters.export(report("Sales 2026 — Łódź", "Second page"), ["pdf", "html"], output="out")
    assert files == ["out/html/RPT0001.HTM", "out/html/RPT0002.HTM", "out/pdf/report.pdf"]
    text = pdftotext("out/pdf/report.pdf")
    assert "Sales 2026 — Łódź" in text and "Second page" in text and "Total 1,234.50" in text
    assert pdfinfo("out/pdf/report.pdf")["Pages"].strip() == "2"
    title, cells = html_title_and_cells("out/html/RPT0001.HTM")
    # HTML pages are Windows-1252: what it cannot hold becomes a character reference or "?".
    assert cells[0].startswith("Sales 2026 — ") and "Total 1,234.50" in cells


def test_the_readmes_example_runs(in_tmp):
    example = pathlib.Path(__file__).resolve().parents[2] / "examples" / "export_pages.py"
    done = subprocess.run([sys.executable, str(example)], cwd=in_tmp, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["out/html/RPT0001.HTM", "out/html/RPT0002.HTM", "out/pdf/report.pdf"]
    assert "1,200.00" in pdftotext("out/pdf/report.pdf")


def test_the_modules_help_names_every_format():
    first_line = veltofilters.__doc__.splitlines()[0]
    assert [f for f in veltofilters.formats() if f.upper() not in first_line] == []


def test_one_format_names_the_file_and_several_a_folder(in_tmp):
    assert veltofilters.export(report("A"), "pdf") == ["report.pdf"]
    # With one format the file is the caller's, its missing folders created, as the command's -o.
    assert veltofilters.export(report("A"), "rtf", output=pathlib.Path("sub") / "a.rtf") == ["sub/a.rtf"]
    files = veltofilters.export(report("A"), "all", output=in_tmp / "every")
    assert sorted({pathlib.Path(f).parent.name for f in files}) == sorted(veltofilters.formats())


def test_file_input_matches_the_command(in_tmp, command):
    """A .json and a .jsonl file, given as str and as a path, write what the command writes."""
    rec = report("From a file")
    with open("doc.json", "w", encoding="utf-8") as f:
        json.dump(rec, f, indent=2, ensure_ascii=False)
    with open("feed.jsonl", "w", encoding="utf-8") as f:
        f.write(json.dumps({k: v for k, v in rec.items() if k != "pages"}) + "\n")
        for p in rec["pages"]:
            f.write(json.dumps(p) + "\n")
    for name, given in [("doc.json", "doc.json"), ("feed.jsonl", pathlib.Path("feed.jsonl"))]:
        os.mkdir("py-" + name)
        os.mkdir("cmd-" + name)
        files = veltofilters.export(in_tmp / given, "pdf,xls", output="py-" + name)
        status, out, err = command("-f", "pdf,xls", "-o", "cmd-" + name, name, cwd=in_tmp)
        assert status == 0, err
        assert [f.replace("py-", "cmd-", 1) for f in files] == out.split()
        stem = pathlib.Path(name).stem
        for fmt, ext in [("pdf", "pdf"), ("xls", "xls")]:
            ours = (in_tmp / ("py-" + name) / fmt / (stem + "." + ext)).read_bytes()
            theirs = (in_tmp / ("cmd-" + name) / fmt / (stem + "." + ext)).read_bytes()
            assert ours == theirs, (name, fmt)


def page(i):
    return {"runs": [{"x": 100 + 40 * (j % 40), "y": 150 + 60 * j, "text": f"Line {j} of page {i}, a run of text"} for j in range(40)]}


def test_streamed_pages_are_pulled_one_at_a_time(in_tmp):
    pulled = []

    def pages():
        for i in range(5):
            pulled.append(i)
            yield page(i)

    files = veltofilters.export({"fonts": FONTS, "pages": pages()}, "rtf", output="s.rtf")
    assert files == ["s.rtf"] and pulled == list(range(5))
    # A map object, an iterator of no generator, streams too.
    veltofilters.export({"pages": map(page, range(3))}, "pdf", output="m.pdf")
    assert pdfinfo("m.pdf")["Pages"].strip() == "3"
    assert "Line 39 of page 2" in pdftotext("m.pdf")


MEMORY_SCRIPT = textwrap.dedent("""
    import sys, veltofilters
    def page(i):
        return {"runs": [{"x": 100 + 40 * (j % 40), "y": 150 + 60 * j, "text": f"Line {j} of page {i}, a run of text"}
                         for j in range(40)]}
    n, mode = int(sys.argv[1]), sys.argv[2]
    if mode == "hold":
        held = [page(i) for i in range(n)]
    elif mode == "export":
        files = veltofilters.export({"pages": (page(i) for i in range(n))}, "pdf", output="many.pdf", threads=1)
        assert files == ["many.pdf"]
    # The peak of this process's resident memory, in kB. (ru_maxrss would start from the peak of
    # the process that forked it: Linux keeps it across exec.)
    print(next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:")))
""")


def peak_kb(n, mode, cwd):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(veltofilters.__file__)))
    out = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT, str(n), mode],
                         cwd=cwd, env=env, check=True, capture_output=True, text=True).stdout
    return int(out)


def test_ten_thousand_streamed_pages_in_flat_memory(in_tmp):
    """10,000 pages of 40 runs: the peak stays near that of the module alone, far below holding them."""
    base = peak_kb(0, "none", in_tmp)
    exported = peak_kb(10000, "export", in_tmp)
    held = peak_kb(10000, "hold", in_tmp)
    print(f"peak KB: module {base}, export of 10,000 streamed pages {exported}, 10,000 pages held {held}")
    assert pdfinfo(in_tmp / "many.pdf")["Pages"].strip() == "10000"
    assert exported - base < (held - base) / 8


def test_options_as_keywords_and_dicts(in_tmp):
    rec = report("Opt", options={"html": {"title": "From the recording"}, "pdf": {"author": "Recorder"}})
    veltofilters.export(rec, "html,pdf", output="a")
    assert html_title_and_cells("a/html/RPT0001.HTM")[0] == "From the recording"
    assert pdfinfo("a/pdf/report.pdf")["Author"].strip() == "Recorder"
    # options= wins over the recording, keywords over options=; titles are plain text.
    veltofilters.export(rec, "html,pdf", output="b", options={"html": {"title": "Dict"}, "pdf.author": "Dict author"},
                        html_title="Sales & <Co>", html_usefilename=True)
    assert html_title_and_cells("b/html/report0001.htm")[0] == "Sales & <Co>"  # usefilename: yes
    assert pdfinfo("b/pdf/report.pdf")["Author"].strip() == "Dict author"
    # The next export starts from the defaults again, not from the last one's options.
    veltofilters.export(report("Opt"), "html", output="c.htm")
    assert html_title_and_cells("RPT0001.HTM")[0] != "Sales & <Co>"


@pytest.mark.parametrize("given, message", [
    (dict(formats="pdf,nope"), 'unknown format "nope": expected wk1, wq1, xls, bmp, jpeg, rtf, html, css2, pdf, xlsx, png, or all'),
    (dict(formats=[]), "no format: choose one or several (wk1, wq1, "),
    (dict(formats="pdf", html_titel="x"), 'unknown option "html.titel"; the options are html.prevlinktext, '),
    (dict(formats="bmp", bmp_pixelformat="3"), 'bad value "3" for option bmp.pixelformat: expected 1, 4, 8, '),
    (dict(formats="pdf", options={"pdf": {"nope": 1}}), 'unknown option "pdf.nope"'),
    (dict(formats="pdf", title="x"), 'unknown keyword "title": options are given as <format>_<field>'),
])
def test_bad_arguments_raise_before_anything_is_written(in_tmp, given, message):
    with pytest.raises(veltofilters.OptionError) as e:
        veltofilters.export(report("x"), **given)
    assert str(e.value).startswith(message), str(e.value)
    assert isinstance(e.value, ValueError) and list(in_tmp.iterdir()) == []


@pytest.mark.parametrize("recording, formats, options", [
    (42, "pdf", {}),
    ({"pages": []}, 7, {}),
    ({"pages": []}, "pdf", {"pdf_title": 1.5}),
])
def test_arguments_of_the_wrong_type_raise_type_error(in_tmp, recording, formats, options):
    with pytest.raises(TypeError):
        veltofilters.export(recording, formats, **options)


BAD_PAGES = [
    ({"runs": [{"x": "left", "y": 1, "text": "a"}]}),
    ({"runs": [{"x": 1, "y": 1, "text": "a", "font": {"size": 0}}]}),
    ({"runs": [{"x": 1, "y": 1, "text": "a", "colour": "#FFFFFF"}]}),
    ({"runs": [{"x": float("nan"), "y": 1, "text": "a"}]}),
    ({"runs": [{"x": 1, "y": 1, "text": "a", "font": "missing"}]}),
    ("not a page"),
]


@pytest.mark.parametrize("bad", BAD_PAGES, ids=lambda b: json.dumps(b)[:40])
@pytest.mark.parametrize("streamed", [False, True], ids=["document", "stream"])
def test_bad_page_raises_the_commands_message(in_tmp, command, bad, streamed):
    """The third page is bad: the message is the command's for the same text in a file, but for
    the file's name, line and column, which a dict has not: the place in the dict says where."""
    good = report("one", "two")
    pages = good["pages"] + [bad] + good["pages"]
    header = {k: v for k, v in good.items() if k != "pages"}
    if streamed:
        name = "bad.jsonl"
        text = "".join(json.dumps(x, ensure_ascii=False) + "\n" for x in [header] + pages)
        recording = dict(header, pages=iter(pages))
    else:
        name = "bad.json"
        text = json.dumps(dict(header, pages=pages), ensure_ascii=False)
        recording = dict(header, pages=pages)
    pathlib.Path(name).write_text(text, encoding="utf-8")
    status, _, err = command("-f", "pdf", name, cwd=in_tmp)
    assert status == 2
    prefix = f"velto-export: error: {name}:"
    assert err.startswith(prefix) and err.endswith("\n") and err.count("\n") == 1, err
    with pytest.raises(veltofilters.RecordingError) as e:
        veltofilters.export(recording, "pdf", output="py.pdf")
    line, column, message = err[len(prefix):-1].split(":", 2)
    assert line.isdigit() and column.isdigit() and message.startswith(" pages[2]"), err
    assert str(e.value) == message[1:]
    # The incomplete file is taken away, as the command's is.
    assert not pathlib.Path("py.pdf").exists() and not pathlib.Path("bad.pdf").exists()


def test_file_errors_are_the_commands(in_tmp, command):
    pathlib.Path("o.json").write_text('{"options": {"html": {"nope": 1}}}')
    for name in ["missing.json", "o.json"]:
        _, _, err = command("-f", "html", name, cwd=in_tmp)
        with pytest.raises(veltofilters.RecordingError) as e:
            veltofilters.export(name, "html")
        assert "velto-export: error: " + str(e.value) + "\n" == err


def test_a_failed_format_is_the_commands_message(in_tmp, command):
    (in_tmp / "file").write_text("a file where the folder should be")
    bad = str(in_tmp / "file" / "x.pdf")
    pathlib.Path("r.json").write_text(json.dumps(report("x")))
    status, _, err = command("-f", "pdf", "-o", bad, "r.json", cwd=in_tmp)
    assert status == 1
    with pytest.raises(veltofilters.ExportError) as e:
        veltofilters.export("r.json", "pdf", output=bad)
    assert "velto-export: error: " + str(e.value) + "\n" == err
    assert e.value.files == []


def test_warnings_are_the_commands(in_tmp, command):
    pathlib.Path("empty.json").write_text('{"pages": [{"runs": []}]}')
    _, out, err = command("-f", "pdf", "empty.json", cwd=in_tmp)
    with pytest.warns(veltofilters.ExportWarning) as caught:
        assert veltofilters.export("empty.json", "pdf") == out.split()
    assert ["velto-export: warning: " + str(w.message) + "\n" for w in caught] == [err]


def test_generator_exceptions_pass_through(in_tmp):
    def pages():
        yield page(0)
        raise LookupError("no more data")

    with pytest.raises(LookupError, match="no more data"):
        veltofilters.export({"pages": pages()}, "pdf", output="g.pdf")
    assert not pathlib.Path("g.pdf").exists()
    with pytest.raises(TypeError):  # not JSON: a set
        veltofilters.export({"pages": iter([{"runs": {1, 2}}])}, "pdf", output="g.pdf")
    # The module works on after them.
    assert veltofilters.export({"pages": iter([page(1)])}, "pdf", output="g.pdf") == ["g.pdf"]


def test_docstrings():
    assert "os.PathLike" in veltofilters.export.__doc__ and veltofilters.Error.__doc__


def test_a_failed_format_keeps_the_others(in_tmp, command):
    """A folder stands where the PDF goes, so it cannot be written; the HTML pages are, and are told."""
    for out in ["py", "cmd"]:
        os.makedirs(pathlib.Path(out, "pdf", "r.pdf"))
    pathlib.Path("r.json").write_text(json.dumps(report("x")))
    status, listed, err = command("-f", "html,pdf", "-o", "cmd", "r.json", cwd=in_tmp)
    with pytest.raises(veltofilters.ExportError) as e:
        veltofilters.export("r.json", ["html", "pdf"], output="py")
    assert status == 1 and "velto-export: error: " + str(e.value).replace("py/", "cmd/") + "\n" == err
    assert e.value.files == ["py/html/RPT0001.HTM"] and listed.split() == ["cmd/html/RPT0001.HTM"]


def test_exports_from_several_threads_keep_their_own_options(in_tmp):
    """The module's options are shared: exports from threads run one at a time, each with its own."""
    import threading

    errors = []

    def run(i):
        try:
            pages = ({"runs": [{"x": 100, "y": 100, "text": f"thread {i} page {p}"}]} for p in range(200))
            veltofilters.export({"pages": pages}, "html,pdf", output=f"t{i}", html_title=f"Title {i}",
                                pdf_author=f"Author {i}", threads=1)
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for i in range(4):
        assert html_title_and_cells(f"t{i}/html/RPT0200.HTM") == (f"Title {i}", [f"thread {i} page 199"])
        assert pdfinfo(f"t{i}/pdf/report.pdf")["Author"].strip() == f"Author {i}"


@pytest.mark.parametrize("argument, given", [
    ("output", dict(recording="small.json", output="victim\x00.pdf")),
    ("output", dict(recording="small.json", output=b"victim\x00.pdf")),
    ("output", dict(recording="small.json", output=pathlib.Path("victim\x00.pdf"))),
    ("output", dict(recording="small.json", formats="pdf,html", output="victim\x00x")),  # a folder
    ("recording", dict(recording="small.json\x00x")),
    ("recording", dict(recording=b"small.json\x00x")),
    ("recording", dict(recording=pathlib.Path("small.json\x00x"))),
])
def test_a_name_with_a_nul_is_refused_as_open_refuses_it(in_tmp, argument, given):
    """The C library would end the name at the NUL: victim would be overwritten, small.json read."""
    pathlib.Path("small.json").write_text(json.dumps(report("x")))
    pathlib.Path("victim").write_text("keep")
    given.setdefault("formats", "pdf")
    with pytest.raises(ValueError, match=f"^export: embedded null character in {argument}$"):
        veltofilters.export(**given)
    assert sorted(p.name for p in in_tmp.iterdir()) == ["small.json", "victim"]
    assert pathlib.Path("victim").read_text() == "keep"


def test_names_that_are_not_utf8_name_their_files(in_tmp):
    """A file name is the file system's bytes: b"\\xff.json" reads that file, and the names returned
    are what os.fsdecode makes of the bytes written."""
    pathlib.Path(os.fsdecode(b"\xff.json")).write_text(json.dumps(report("x")))
    assert veltofilters.export(b"\xff.json", "pdf") == [os.fsdecode(b"\xff.pdf")]
    assert veltofilters.export(os.fsdecode(b"\xff.json"), "pdf,rtf", output=b"out\xfe") == [
        os.fsdecode(b"out\xfe/pdf/\xff.pdf"), os.fsdecode(b"out\xfe/rtf/\xff.rtf")]
    assert pathlib.Path(os.fsdecode(b"out\xfe/rtf/\xff.rtf")).read_bytes().startswith(b"{\\rtf1")
    with pytest.raises(veltofilters.RecordingError, match=r"^\\xfemissing.json: cannot open the recording"):
        veltofilters.export(b"\xfemissing.json", "pdf")


@pytest.mark.parametrize("given, written, message", [
    (dict(recording="in.json", formats="rtf", output="in.json"), "in.json",
     'rtf: the job file "in.json" is the INPUT in.json'),
    (dict(recording="in.json", formats="pdf", output="hard.pdf"), "hard.pdf",
     'pdf: the job file "hard.pdf" is the INPUT in.json'),
    (dict(recording="io/RPT0001.HTM", formats="html", output="io/x.htm"), "io/RPT0001.HTM",
     'html: the page file "io/RPT0001.HTM" is the INPUT io/RPT0001.HTM'),
])
def test_an_export_never_writes_over_its_recording(in_tmp, command, given, written, message):
    """As the command refuses it, by any name or link, before anything is written."""
    os.makedirs("io")
    for name in ["in.json", "io/RPT0001.HTM"]:
        pathlib.Path(name).write_text(json.dumps(report("x")))
    os.link("in.json", "hard.pdf")
    before = {p: p.read_bytes() for p in in_tmp.rglob("*") if p.is_file()}
    with pytest.raises(veltofilters.OptionError) as e:
        veltofilters.export(**given)
    assert str(e.value) == message + ": an export does not write over a recording; choose another -o"
    status, _, err = command("-f", given["formats"], "-o", given["output"], given["recording"], cwd=in_tmp)
    assert status == 2 and err == "velto-export: error: " + str(e.value) + "\n"
    assert {p: p.read_bytes() for p in in_tmp.rglob("*") if p.is_file()} == before
    assert pathlib.Path(written).read_bytes() == before[in_tmp / written]


LOGO = pathlib.Path(__file__).resolve().parents[1] / "data" / "logo.png"


def test_items_are_the_recordings_own_dicts():
    vf = veltofilters
    assert vf.text(1, 2, "a") == {"x": 1, "y": 2, "text": "a"}
    assert vf.text(1, 2.5, "a", font="body", background="#FFFFFF", align="right", link="https://a.example") == {
        "x": 1, "y": 2.5, "text": "a", "font": "body", "background": "#FFFFFF", "align": "right", "link": "https://a.example"}
    assert vf.text(1, 2, "a", link=3)["link"] == {"page": 3}
    assert vf.line(1, 2, 3, 4) == {"kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "width": 1}
    assert vf.line(1, 2, 3, 4, width=2.5, color=255, dash=True) == {
        "kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "width": 2.5, "color": 255, "style": "dash"}
    assert vf.box(1, 2, 3, 4) == {"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4}
    assert vf.box(1, 2, 3, 4, fill="#1F3A60", border=2, border_color="#000000", border_dash=True) == {
        "kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, "fill": "#1F3A60",
        "border": {"width": 2, "color": "#000000", "style": "dash"}}
    assert vf.picture(1, 2, 3, 4, "logo") == {"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": "logo"}


@pytest.mark.parametrize("call, message", [
    (lambda: veltofilters.text("1", 2, "a"), "text(): x: expected a number (tenths of a millimetre), found str"),
    (lambda: veltofilters.text(1, 2, 3), "text(): text: expected a str, found int"),
    (lambda: veltofilters.text(1, 2, "a", link=1.5), "text(): link: expected a web address (str) or a page number (int), found float"),
    (lambda: veltofilters.text(1, 2, "a", link=True), "text(): link: expected a web address (str) or a page number (int), found bool"),
    (lambda: veltofilters.line(1, 2, 3, None), "line(): y2: expected a number (tenths of a millimetre), found NoneType"),
    (lambda: veltofilters.line(1, 2, 3, 4, color=[0]), "line(): color: expected a colour \"#RRGGBB\" or a TColor int, found list"),
    (lambda: veltofilters.box(1, 2, 3, 4, border="thick"), "box(): border: expected a number (tenths of a millimetre), found str"),
    (lambda: veltofilters.picture(1, 2, 3, 4, b"\x89PNG"), "picture(): picture: expected a veltofilters.Picture or the name of one of the recording's \"pictures\" (str), found bytes"),
    (lambda: veltofilters.Picture("logo.png"), "Picture(): data: expected the bytes of a PNG or JPEG file, found str"),
])
def test_items_of_the_wrong_type_raise_type_error(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


def test_pictures_are_checked_when_made(in_tmp):
    logo = veltofilters.Picture.from_file(LOGO, description="Velto")
    assert (logo.width, logo.height, logo.format, logo.description) == (96, 48, "png", "Velto")
    assert logo.data == LOGO.read_bytes()
    assert repr(logo) == "<veltofilters.Picture PNG 96x48>"
    assert veltofilters.Picture(bytearray(LOGO.read_bytes())).width == 96
    with pytest.raises(ValueError, match=r"^Picture\(\): the picture is neither PNG nor JPEG \(it begins \"hello\"\)$"):
        veltofilters.Picture(b"hello")
    with pytest.raises(ValueError, match=r"^Picture\(\): the PNG picture is truncated"):
        veltofilters.Picture(LOGO.read_bytes()[:100])
    with pytest.raises(ValueError, match=r"^Picture\.from_file\(\): cannot read the picture file \"missing.png\""):
        veltofilters.Picture.from_file("missing.png")
    with pytest.raises(ValueError, match=r"^Picture\.from_file\(\): cannot read the picture file \"/dev/zero\": it is not a regular file$"):
        veltofilters.Picture.from_file("/dev/zero")


def drawn_report(pages):
    vf = veltofilters
    logo = vf.Picture.from_file(LOGO, description="Velto")
    page = lambda n: {"runs": [
        vf.box(100, 200, 1900, 70, fill="#1F3A60"),
        vf.text(150, 215, f"Heading {n}", font="head", background="#1F3A60", link="https://velto.example"),
        vf.line(100, 300, 2000, 300, width=3, color="#808080", dash=True),
        vf.picture(150, 400, 240, 120, "logo"),
        vf.picture(450, 400, 240, 120, logo),
        vf.text(150, 600, "Back to page 1", font="body", link=1),
    ]}
    return {"paper": {"width": 2100, "height": 2970}, "fonts": FONTS, "pictures": {"logo": logo},
            "pages": (page(n) for n in range(1, pages + 1))}


@pytest.mark.parametrize("streamed", [False, True])
def test_drawn_pages_export_from_a_dict(in_tmp, streamed):
    recording = drawn_report(3)
    if not streamed:
        recording["pages"] = list(recording["pages"])
    files = veltofilters.export(recording, "pdf", output="drawn.pdf")
    assert files == ["drawn.pdf"]
    text = pdftotext("drawn.pdf")
    assert "Heading 3" in text and "Back to page 1" in text
    assert pdfinfo("drawn.pdf")["Pages"].strip() == "3"


def test_bad_items_raise_the_readers_message(in_tmp):
    recording = report("a")
    recording["pages"][0]["runs"].append(veltofilters.line(1, 2, 3, 4, width=-1))
    with pytest.raises(veltofilters.RecordingError) as error:
        veltofilters.export(recording, "pdf")
    assert str(error.value) == "pages[0].runs[2].width: expected a pen width from 0 to 21474793 tenths of a millimetre, found -1"
    recording = report("a")
    recording["pages"][0]["runs"][0]["link"] = "javascript:void"
    with pytest.raises(veltofilters.RecordingError, match=r'pages\[0\]\.runs\[0\]\.link: a link leads to an http, https or mailto address, not a "javascript:" one$'):
        veltofilters.export(recording, "pdf")
    with pytest.raises(TypeError, match=r"^pages\[0\]\.runs\[0\]\.text: a set cannot go in a recording"):
        veltofilters.export({"pages": [{"runs": [{"x": 1, "y": 2, "text": {"a"}}]}]}, "pdf")
