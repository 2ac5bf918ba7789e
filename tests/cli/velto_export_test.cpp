// The velto-export command, run as a program: bad input and usage, the stream form on standard
// input, options, where files go, failed exports, --list and --demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

using test::Lines;
using test::RunExport;
using test::TOutcome;

std::vector<std::string> FilesIn(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using test::TMarked;
using test::Unmark;

struct TBadInput {
  const char* Name;    // the input file; "-" pipes t.jsonl in on standard input
  const char* Text;    // its content, the error's place marked with ¦; null: the file is not created
  const char* Expect;  // the message after the file and the place
};

// clang-format off
const TBadInput BadInputs[] = {
  // A few of the reader's faults (every one is in bad_recording_test), for the status, the prefix
  // and the files the command leaves.
  {"t.json", R"({"pages": [{"runs": [{"x": 1 ¦"y": 2, "text": "a"}]}]})", "pages[0].runs[0]: malformed JSON"},
  {"t.json", R"({"options": {"html": {"usefilename": ¦"maybe"}}})", "options.html.usefilename: bad value \"maybe\" for option html.usefilename: expected true or false"},
  // A recording does not choose a file or a variable for the export to read.
  {"t.json", R"({"options": {"pdf": {"userpassword": ¦"@/etc/hostname"}}})", "options.pdf.userpassword: pdf.userpassword: a recording cannot have a password read from a file or the environment (@/etc/hostname); give it with the program's options (--set)"},
  {"t.json", R"({"options": {"pdf": {"ownerpassword": ¦"env:HOME"}}})", "options.pdf.ownerpassword: pdf.ownerpassword: a recording cannot have a password read from a file or the environment (env:HOME); give it with the program's options (--set)"},
  {"missing.json", nullptr, "cannot open the recording: no such file"},
  {"folder.json", nullptr, "cannot read the recording: it is a directory, expected a .json or .jsonl file"},
  {"-", "", "the stream is empty"},
  {"-", "{}\n{\"runs\": []}\n¦{\"runs\": [{\"x\": 1", "pages[1]: the stream is truncated"},
  {"t.jsonl", "{}\n{\"runs\": []} ¦{}\n", "pages[0]: unexpected text after the object: expected the end of the line"},
};
// clang-format on

TEST(VeltoExport, BadInputExitsWithStatus2AndNamesThePlace) {
  for (const TBadInput& c : BadInputs) {
    TTempDir dir;
    fs::create_directory(dir.Path() / "out");
    std::string name = c.Name;
    TMarked m = Unmark(c.Text ? c.Text : "");
    if (std::string_view(c.Name) == "folder.json") fs::create_directory(dir.Path() / name);
    std::string stdinFile;
    if (name == "-") {
      stdinFile = dir.File("t.jsonl");
      WriteFile(stdinFile, m.Text);
    } else if (c.Text) {
      WriteFile(dir.File(name), m.Text);
    }
    TOutcome o = RunExport("-f html -o out/x.htm " + name, dir.Path(), stdinFile);
    std::string file = name == "-" ? "standard input" : name;
    std::string expected =
        "velto-export: error: " + file + (m.Place.empty() ? "" : ":" + m.Place) + ": " + c.Expect;
    EXPECT_EQ(o.Status, 2) << c.Text;
    EXPECT_EQ(o.Err.substr(0, expected.size()), expected) << "input: " << m.Text;
    EXPECT_EQ(Lines(o.Err).size(), 1u) << o.Err;
    EXPECT_EQ(o.Out, "");
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out")) << c.Text;
  }
}

TEST(VeltoExport, BadUsageExitsWithStatus2) {
  struct TCase {
    const char* Args;
    const char* Expect;  // the start of the message after "velto-export: error: "
  };
  const TCase cases[] = {
      {"-f docx in.json",
       "unknown format \"docx\": expected wk1, wq1, xls, bmp, jpeg, rtf, html, css2, pdf, xlsx, png, or all"},
      {"-f html,,html in.json", "-f: empty format name in \"html,,html\""},
      {"-f html --set html.colour=red in.json",
       "--set: unknown option \"html.colour\"; the options are html.prevlinktext"},
      {"-f html --set html.usefilename=maybe in.json",
       "--set: bad value \"maybe\" for option html.usefilename"},
      {"-f html --set title in.json", "--set expects KEY=VALUE, found \"title\""},
      {"-f html", "no INPUT: name a recording"},
      {"in.json",
       "no format: choose one or several with -f (wk1, wq1, xls, bmp, jpeg, rtf, html, css2, pdf, xlsx, png, "
       "or all)"},
      {"--bogus in.json", "The following argument was not expected: --bogus"},
      // A slip of the keyboard gets the nearest names; a name far from every one gets none (above).
      {"--chek in.json", "The following argument was not expected: --chek (did you mean --check?)\n"},
      {"--quite --lst in.json",
       "The following arguments were not expected: --lst --quite; --quite (did you mean --quiet?); --lst "
       "(did you mean --list?)\n"},
      {"-f pfd in.json", "unknown format \"pfd\" (did you mean pdf?): expected wk1, wq1"},
      {"-f w1 in.json", "unknown format \"w1\" (did you mean wk1 or wq1?): expected"},
      {"-f pdf --set pdf.autor=x in.json",
       "--set: unknown option \"pdf.autor\" (did you mean pdf.author?); the options are html.prevlinktext"},
      {"-f bmp --set BMP.usefilname=yes in.json",
       "--set: unknown option \"BMP.usefilname\" (did you mean bmp.usefilename?); the options are"},
      {"--list-options -f pdf", "--list-options takes no other option and no INPUT\n"},
      {"--demo d in.json",
       "--demo exports the built-in sample report to every format: it takes no INPUT, -f or -o"},
      {"--list -f html", "--list takes no other option and no INPUT"},
      {"-j '' -f html in.json", "-j: expected a number of jobs from 1 to 1024, found \"\"\n"},
      {"-f pdf --set pdf.creationdate=2026-12-24 in.json",
       "--set: bad value \"2026-12-24\" for option pdf.creationdate: "
       "expected a day as yyyymmdd (20261224), or nothing for today\n"},
      // A password that cannot be read is refused before anything is written.
      {"-f pdf --set pdf.userpassword=@missing in.json",
       "--set: pdf.userpassword: cannot read @missing: No such file or directory\n"},
      {"-f pdf --set pdf.ownerpassword=env:VELTO_NO_SUCH_VARIABLE in.json",
       "--set: pdf.ownerpassword: cannot read env:VELTO_NO_SUCH_VARIABLE: no such environment variable\n"},
      {"-f pdf --set pdf.userpassword="
       "1234567890123456789012345678901234567890123456789012345678901234"
       "1234567890123456789012345678901234567890123456789012345678901234 in.json",
       "--set: pdf.userpassword: the password is longer than 127 bytes of UTF-8\n"},
      {"-f pdf --set pdf.permissions=print,save in.json",
       "--set: bad value \"print,save\" for option pdf.permissions: expected a comma list of print, copy, "
       "change, annotate, or all or none\n"},
      // The list of files written has one name a line.
      {"-f rtf -o 'a\nb.rtf' in.json",
       "rtf: the file name \"a\\nb.rtf\" holds a line break, "
       "which the list of files written (one name a line) cannot hold\n"},
      {"-f pdf -o 'a\rb.pdf' in.json",
       "pdf: the file name \"a\\rb.pdf\" holds a line break, "
       "which the list of files written (one name a line) cannot hold\n"},
      {"-f html,png -o 'pages\n' in.json",
       "html: the file name \"pages\\n/html/RPT0001.HTM\" holds a line break, "
       "which the list of files written (one name a line) cannot hold\n"},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("in.json"), R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}]})");
    TOutcome o = RunExport(c.Args, dir.Path());
    std::string expected = std::string("velto-export: error: ") + c.Expect;
    EXPECT_EQ(o.Status, 2) << c.Args;
    EXPECT_EQ(o.Err.substr(0, expected.size()), expected) << c.Args;
    EXPECT_EQ(o.Out, "");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"in.json"}) << c.Args;
  }
}

// Three pages, the last without runs: its predecessor is the last page and links to no next page.
const char* const StreamRecording =
    "{\"paper\": {\"width\": 2100, \"height\": 2970}, \"options\": {\"html\": {\"title\": \"Stream\"}}}\n"
    "{\"runs\": [{\"x\": 100, \"y\": 100, \"text\": \"first & <one>\"}]}\n"
    "\n"
    "{\"runs\": [{\"x\": 100, \"y\": 100, \"text\": \"second\", \"align\": \"right\"}, "
    "{\"x\": -21474793, \"y\": 21474793, \"text\": \"far\"}]}\n"
    "{\"runs\": []}\n";

// A password that shows in no process list: from a pipe (read once, though the options are checked
// and then set for each input of a batch) or from the environment. Each file opens with it alone.
TEST(VeltoExport, PasswordsFromAPipeOrTheEnvironmentOpenEveryFile) {
  VELTO_REQUIRE_READERS("pdfinfo");
  TTempDir dir;
  const char* const recording = R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}]})";
  WriteFile(dir.File("a.json"), recording);
  WriteFile(dir.File("b.json"), recording);
  WriteFile(dir.File("password"), "piped secret\nnot this line\n");
  ::setenv("VELTO_TEST_OWNER_PASSWORD", "owner from env", 1);
  TOutcome o = RunExport(
      "-q -f pdf -o out --set pdf.userpassword=@/dev/stdin --set pdf.ownerpassword=env:VELTO_TEST_OWNER_PASSWORD "
      "a.json b.json",
      dir.Path(), dir.File("password"));
  ::unsetenv("VELTO_TEST_OWNER_PASSWORD");
  EXPECT_EQ(o.Status, 0) << o.Err;
  std::vector<std::string> written = Lines(o.Out);  // in the order the inputs' workers finish
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"out/a.pdf", "out/b.pdf"}));
  for (const char* file : {"out/a.pdf", "out/b.pdf"}) {
    const std::string path = test::ShellQuote(dir.File(file));
    std::string info;
    EXPECT_EQ(test::RunCommand("pdfinfo -upw 'piped secret' " + path + " 2>&1", &info), 0) << file << info;
    EXPECT_NE(info.find("algorithm:AES-256"), std::string::npos) << file << info;
    EXPECT_EQ(test::RunCommand("pdfinfo -opw 'owner from env' " + path + " 2>&1", &info), 0) << file << info;
    EXPECT_NE(test::RunCommand("pdfinfo " + path + " 2>&1", &info), 0) << file << info;
    EXPECT_NE(info.find("Incorrect password"), std::string::npos) << file << info;
  }
}

TEST(VeltoExport, StreamOnStandardInput) {
  TTempDir dir;
  WriteFile(dir.File("in.jsonl"), StreamRecording);
  fs::create_directory(dir.Path() / "out");
  TOutcome o = RunExport("-f html -o out/x.htm -", dir.Path(), dir.File("in.jsonl"));
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Err, "");
  EXPECT_EQ(Lines(o.Out), (std::vector<std::string>{"out/RPT0001.HTM", "out/RPT0002.HTM"}));
  EXPECT_EQ(FilesIn(dir.Path() / "out"), (std::vector<std::string>{"RPT0001.HTM", "RPT0002.HTM"}));
  std::string first = ReadFile(dir.File("out/RPT0001.HTM"));
  std::string second = ReadFile(dir.File("out/RPT0002.HTM"));
  EXPECT_NE(first.find("<TITLE>Stream</TITLE>"), std::string::npos);
  EXPECT_NE(first.find(">first &amp; &lt;one&gt;</TD>"), std::string::npos) << first;
  EXPECT_NE(first.find("<A HREF=\"RPT0002.HTM\">"), std::string::npos);
  EXPECT_NE(second.find("><SPAN>second</SPAN></TD>"), std::string::npos);
  EXPECT_NE(second.find("<A HREF=\"RPT0001.HTM\">"), std::string::npos);
  EXPECT_EQ(second.find("RPT0003.HTM"), std::string::npos) << "the last page links to a page never written";
}

TEST(VeltoExport, CheckReadsTheWholeRecordingAndWritesNothing) {
  TTempDir dir;
  WriteFile(dir.File("in.jsonl"), StreamRecording);
  TOutcome o = RunExport("--check -", dir.Path(), dir.File("in.jsonl"));
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Out, "standard input: 3 pages (2 with text), 3 runs\n");
  // A recording that draws more than texts is told by kind; a page of drawings alone is counted.
  WriteFile(dir.File("drawn.json"),
            R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "link": {"page": 2}},
      {"x": 1, "y": 2, "text": "b"}, {"kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4},
      {"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4}, {"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4}]},
      {"runs": [{"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": {"data":
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4z8DQAAAEgQGA8wvcoAAAAABJRU5ErkJggg=="}}]}, {}]})");
  o = RunExport("--check drawn.json", dir.Path());
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(
      o.Out,
      "drawn.json: 3 pages (2 with text), 6 runs: 2 texts (1 with a link), 1 line, 2 boxes, 1 picture\n");
  // Outline entries are counted when there are any; a page of entries alone is a page without text.
  WriteFile(dir.File("marked.json"), R"({"pages": [{"runs": [{"kind": "outline", "title": "A"},
      {"x": 1, "y": 2, "text": "a"}, {"kind": "outline", "title": "B", "level": 2}]},
      {"runs": [{"kind": "outline", "title": "C"}]}]})");
  o = RunExport("--check marked.json", dir.Path());
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Out,
            "marked.json: 2 pages (1 with text), 4 runs: 1 text (0 with links), 0 lines, 0 boxes, 0 pictures, "
            "3 outline entries\n");
  WriteFile(dir.File("late.json"), R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}, {},
                                       {"runs": [{"x": 1, "y": 2}]}]})");
  o = RunExport("--check late.json", dir.Path());
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(o.Out, "");
  EXPECT_EQ(o.Err.substr(0, 50), "velto-export: error: late.json:2:50: pages[2].runs");
  o = RunExport("--check -f pdf late.json", dir.Path());
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"drawn.json", "in.jsonl", "late.json", "marked.json"}));
}

TEST(VeltoExport, SetWinsOverTheRecordingsOptionsAndIsConvertedToWindows1252) {
  TTempDir dir;
  WriteFile(dir.File("in.json"),
            R"({"options": {"html": {"title": "From the recording", "nextlinktext": "next"}},
                "pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}, {"runs": [{"x": 1, "y": 2, "text": "b"}]}]})");
  TOutcome o = RunExport(
      "-q -f html -o x.htm --set 'HTML.Title=Ventes d\xE2\x80\x99\xC3\xA9t\xC3\xA9' in.json", dir.Path());
  EXPECT_EQ(o.Status, 0) << o.Err;
  std::string page = ReadFile(dir.File("RPT0001.HTM"));
  EXPECT_NE(page.find("<TITLE>Ventes d\x92\xE9t\xE9</TITLE>"), std::string::npos) << page;
  EXPECT_NE(page.find("\">next</A>"), std::string::npos);  // the recording's other option holds
}

TEST(VeltoExport, KeepsTextsBeyondWindows1252WhereTheFormatCan) {
  TTempDir dir;
  WriteFile(dir.File("in.json"),
            "{\"pages\": [{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"\xE2\x86\x92 \xC3\xA9 "
            "\xF0\x9F\x98\x80\"}]}]}");
  TOutcome o = RunExport("-f html,rtf,xls,wk1 -o out --set html.title=\xE2\x98\x85 in.json", dir.Path());
  EXPECT_EQ(o.Status, 0) << o.Err;
  // The web page and the RTF document keep every character; the sheets write "?" and say so.
  std::string page = ReadFile(dir.File("out/html/RPT0001.HTM"));
  EXPECT_NE(page.find(">&#x2192; \xE9 &#x1F600;</TD>"), std::string::npos) << page;
  EXPECT_NE(page.find("<TITLE>&#x2605;</TITLE>"), std::string::npos);
  EXPECT_NE(ReadFile(dir.File("out/rtf/in.rtf")).find("\\u8594? \xE9 \\u-10179?\\u-8704?"),
            std::string::npos);
  EXPECT_NE(ReadFile(dir.File("out/xls/in.xls")).find("? \xE9 ?"), std::string::npos);
  EXPECT_EQ(o.Err,
            "velto-export: warning: out/xls/in.xls: Excel File: 2 characters beyond Windows-1252 written as "
            "\"?\" (the format holds 8-bit text only)\n"
            "velto-export: warning: out/wk1/in.wk1: Lotus 123 File: 2 characters beyond Windows-1252 written "
            "as \"?\" (the format holds 8-bit text only)\n");
}

TEST(VeltoExport, PlacesTheJobFiles) {
  struct TCase {
    const char* Args;
    std::vector<std::string> Listed;
  };
  // usefilename names the pages after the job file, which shows the job file's name. Files are
  // listed as they are completed: a page's files with the page, the files of whole jobs at the end,
  // in the order the formats were given (for "all", the order of --list). With -j 1: on threads the
  // page images are listed as each is done.
  const TCase cases[] = {
      {"-f html sales.json", {"sales0001.htm"}},
      {"-f html -o x/report.htm sales.json", {"x/report0001.htm"}},
      {"-f html,pdf sales.json", {"html/sales0001.htm", "pdf/sales.pdf"}},
      {"-f pdf,html -o out sales.json", {"out/html/sales0001.htm", "out/pdf/sales.pdf"}},
      {"-f HTML,html -o x/r.htm -", {"x/r0001.htm"}},  // one format, named twice
      // The page images are IMG0001 unless their usefilename names them after the job file too.
      {"-f jpeg -o x/a.jpg sales.json", {"x/IMG0001.jpg"}},
      {"-f jpeg -o x/a.jpg --set jpeg.usefilename=yes sales.json", {"x/a0001.jpg"}},
      {"-f bmp,png --set bmp.usefilename=yes --set png.usefilename=no -o out sales.json",
       {"out/bmp/sales0001.bmp", "out/png/IMG0001.png"}},
      {"-f all -",
       {"bmp/IMG0001.bmp", "jpeg/IMG0001.jpg", "html/report0001.htm", "css2/RPT0001.HTM", "png/IMG0001.png",
        "wk1/report.wk1", "wq1/report.wq1", "xls/report.xls", "rtf/report.rtf", "pdf/report.pdf",
        "xlsx/report.xlsx"}},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("sales.json"), R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}]})");
    fs::create_directory(dir.Path() / "x");
    WriteFile(dir.File("in.jsonl"), "{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\"}]}\n");
    bool piped = std::string_view(c.Args).ends_with(" -");
    TOutcome o = RunExport(std::string("-j 1 --set html.usefilename=yes ") + c.Args, dir.Path(),
                           piped ? dir.File("in.jsonl") : "");
    EXPECT_EQ(o.Status, 0) << c.Args << ": " << o.Err;
    EXPECT_EQ(Lines(o.Out), c.Listed) << c.Args;
    for (const std::string& f : c.Listed) EXPECT_TRUE(fs::is_regular_file(dir.Path() / f)) << f;
  }
}

// On a terminal the command shows how far it has come, and ends with one line that sums the run up;
// a document's pages are known from the start, a stream's are not. -q shows neither, and where
// standard error is no terminal neither is shown (the other tests see an empty standard error).
TEST(VeltoExport, ShowsItsProgressAndSumsUpOnATerminal) {
  struct TCase {
    const char* Args;
    const char* Input;
    const char* Progress;  // the first progress line, as the terminal receives it; "": none (a batch)
    const char* Summary;   // the last line, before its seconds
  };
  const TCase cases[] = {
      {"-f pdf -o x.pdf in.json", "in.json", "\rvelto-export: page 1 of 3 (33%), 0 files\x1b[K",
       "velto-export: 1 file written, 3 pages in "},
      {"-f pdf -o x.pdf in.jsonl", "in.jsonl", "\rvelto-export: 1 page, 1 run",
       "velto-export: 1 file written, 3 pages in "},
      {"-f html -o x.htm in.json", "in.json", "\rvelto-export: page 1 of 3 (33%), ",
       "velto-export: 2 files written, 3 pages in "},
      {"-q -f pdf -o x.pdf in.json", "", nullptr, nullptr},
      // The workers of a batch show no progress; the command sums up their files and pages.
      {"-f pdf,html -o out in.json s.jsonl", "", "", "velto-export: 6 files written, 6 pages in "},
      {"-q -f pdf -o out in.json s.jsonl", "", nullptr, nullptr},
  };
  const char* const pages = R"({"runs": [{"x": 1, "y": 2, "text": "a"}]}, {}, {"runs": [{"x": 1, "y": 2, "text": "b"}]})";
  for (const TCase& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("in.json"), std::string(R"({"pages": [)") + pages + "]}");
    WriteFile(dir.File("in.jsonl"),
              "{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\"}]}\n{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"b\"}]}\n");
    fs::copy_file(dir.File("in.jsonl"), dir.File("s.jsonl"));
    TOutcome o = test::RunExportOnTerminal(c.Args, dir.Path());
    EXPECT_EQ(o.Status, 0) << c.Args << ": " << o.Err;
    EXPECT_FALSE(o.Out.empty()) << "the list of files goes to standard output as ever";
    if (!c.Progress) {
      EXPECT_EQ(o.Err, "") << c.Args;
      continue;
    }
    std::string summary = o.Err;
    if (*c.Progress) {
      // While the recording is read, the terminal says so; the line is cleared before the pages.
      const std::string reading = "\rvelto-export: reading " + std::string(c.Input) + "\x1b[K\r\x1b[K";
      EXPECT_EQ(o.Err.substr(0, reading.size() + std::string_view(c.Progress).size()), reading + c.Progress)
          << c.Args << ": " << o.Err;
      // The progress line is cleared, then the summary is the one line left.
      const std::size_t cleared = o.Err.rfind("\r\x1b[K");
      ASSERT_NE(cleared, std::string::npos) << o.Err;
      summary = o.Err.substr(cleared + 4);
    }
    EXPECT_TRUE(std::regex_match(summary, std::regex(std::string(c.Summary) + "[0-9]+\\.[0-9] s\n")))
        << c.Args << ": " << summary;
  }
  // A recording that fails its check: the message starts on a cleared line, and nothing is summed up.
  TTempDir dir;
  WriteFile(dir.File("bad.json"), R"({"pages": [{"runs": 5}]})");
  TOutcome o = test::RunExportOnTerminal("-f pdf -o x.pdf bad.json", dir.Path());
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(o.Err,
            "\rvelto-export: reading bad.json\x1b[K\r\x1b[Kvelto-export: error: bad.json:1:21: pages[0].runs: "
            "expected an array of runs, found a number\n");
}

// Where the list of files goes to the same terminal, each name starts a line of its own: the
// progress line is cleared before it, not continued by it.
TEST(VeltoExport, ListsFilesOnTheTerminalBesideTheProgressLine) {
  TTempDir dir;
  std::string pages;
  for (int i = 0; i < 5; ++i) pages += std::string(i ? ", " : "") + R"({"runs": [{"x": 1, "y": 2, "text": "a"}]})";
  WriteFile(dir.File("in.json"), R"({"pages": [)" + pages + "]}");
  TOutcome o = test::RunExportOnTerminal("-f html -o x.htm in.json", dir.Path(), true);
  EXPECT_EQ(o.Status, 0) << o.Err;
  ASSERT_NE(o.Err.find("velto-export: page 1 of 5 (20%)"), std::string::npos) << o.Err;
  for (int page = 1; page <= 5; ++page) {
    const std::string name = "RPT000" + std::to_string(page) + ".HTM\n";
    const std::size_t at = o.Err.find(name);
    ASSERT_NE(at, std::string::npos) << name << " in " << o.Err;
    const std::string before = o.Err.substr(0, at);
    EXPECT_TRUE(before.empty() || before.ends_with("\n") || before.ends_with("\r\x1b[K")) << name << " after " << before;
  }
}

TEST(VeltoExport, AFailedExportExitsWithStatus1AndListsOnlyCompleteFiles) {
  const std::string recording = R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]},
                                              {"runs": [{"x": 1, "y": 2, "text": "b"}]}]})";
  {
    // The job file cannot be created: the job never starts.
    TTempDir dir;
    WriteFile(dir.File("in.json"), recording);
    fs::create_directory(dir.Path() / "x.pdf");
    TOutcome o = RunExport("-f pdf -o x.pdf in.json", dir.Path());
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "velto-export: error: pdf: Cannot create file \"x.pdf\": Is a directory\n");
    EXPECT_EQ(o.Out, "");
  }
  {
    // Page 1's file cannot be created.
    TTempDir dir;
    WriteFile(dir.File("in.json"), recording);
    fs::create_directory(dir.Path() / "RPT0001.HTM");
    TOutcome o = RunExport("-f html -o x.htm in.json", dir.Path());
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "velto-export: error: html: File Error: RPT0001.HTM: Is a directory\n");
    EXPECT_EQ(o.Out, "");
    EXPECT_FALSE(fs::exists(dir.Path() / "x.htm")) << "the incomplete job file stays";
  }
  {
    // Page 2's file is a full device: its writes fail.
    TTempDir dir;
    WriteFile(dir.File("in.json"), recording);
    fs::create_symlink("/dev/full", dir.Path() / "RPT0002.HTM");
    TOutcome o = RunExport("-f html -o x.htm in.json", dir.Path());
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "velto-export: error: html: File Error: RPT0002.HTM: No space left on device\n");
    EXPECT_EQ(o.Out, "RPT0001.HTM\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "x.htm"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

TEST(VeltoExport, AListThatCannotBeWrittenIsAFailure) {
  TTempDir dir;
  WriteFile(dir.File("in.json"), R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}]})");
  const std::string program = fs::absolute(fs::path(test::BuildDir()) / "velto-export").string();
  std::string err;
  int status = test::RunCommand(
      "cd '" + dir.Path().string() + "' && '" + program + "' -f html -o x.htm in.json 2>&1 >/dev/full", &err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      err,
      "velto-export: error: cannot write the list of files to standard output (it was closed): stopped, "
      "incomplete files removed\n");
}

TEST(VeltoExport, BadInputAfterWrittenPagesListsThemAndRemovesTheJobFile) {
  TTempDir dir;
  // The driver reads page 2 before it ends page 1, to know whether page 1 is the last.
  WriteFile(dir.File("in.jsonl"),
            "{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\"}]}\n{\"runs\": [{\"x\": 1, \"y\": 2, "
            "\"text\": \"b\"}]}\n"
            "{\"runs\": 5}\n");
  TOutcome o = RunExport("-f html -o x.htm in.jsonl", dir.Path());
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(o.Err,
            "velto-export: error: in.jsonl:4:10: pages[2].runs: expected an array of runs, found a number\n");
  EXPECT_EQ(o.Out, "RPT0001.HTM\n");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"RPT0001.HTM", "in.jsonl"}));
}

// A document is checked whole before its first page is exported: a fault on its last page, be it in
// a value or in the text's structure, is reported and nothing is written, for formats that write a
// file a page too, on one thread and several.
TEST(VeltoExport, ADocumentWithAFaultOnItsLastPageExportsNothing) {
  struct TCase {
    std::string LastPage;
    std::string Error;
  };
  const std::vector<TCase> cases = {
      {R"({"runs": [{"x": 1, "y": 2, "text": "a", "align": "middle"}]}]})",
       "in.json:31:50: pages[29].runs[0].align: expected \"left\", \"right\" or \"center\", found "
       "\"middle\""},
      {R"({"runs": [{"x": 1, "y": 2, "text": "a"}]}, 7]})",
       "in.json:31:44: pages[30]: expected a page object with \"runs\", found a number"},
      {R"({"runs": [{"x": 1, "y": 2, "text": "a)"
       "\n"
       R"("}]}]})",
       "in.json:31:38: malformed JSON: a control character in a string"},
      {R"({"runs": [{"x": 1, "y": 2, "text": "a"}]})",
       "in.json:31:42: malformed JSON: the text ends before every object and array is closed"},
  };
  for (const TCase& c : cases) {
    std::string text = "{\"pages\": [\n";
    for (int i = 0; i < 29; ++i)
      text += R"({"runs": [{"x": 1, "y": 2, "text": "page )" + std::to_string(i + 1) + "\"}]},\n";
    text += c.LastPage;
    for (const std::string jobs : {"1", "8"}) {
      SCOPED_TRACE(c.LastPage + ", -j " + jobs);
      TTempDir dir;
      WriteFile(dir.File("in.json"), text);
      TOutcome o = RunExport("-j " + jobs + " -f html,bmp -o out in.json", dir.Path());
      EXPECT_EQ(o.Status, 2);
      EXPECT_EQ(o.Err.rfind("velto-export: error: " + c.Error, 0), 0u) << o.Err;
      EXPECT_EQ(o.Out, "");
      EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.json"}));
    }
  }
}

TEST(VeltoExport, ListsTheRegisteredFilters) {
  TTempDir dir;
  TOutcome o = RunExport("--list", dir.Path());
  EXPECT_EQ(o.Status, 0);
  EXPECT_EQ(o.Out,
            "wk1   Lotus 123 File  .wk1\n"
            "wq1   Quattro File    .wq1\n"
            "xls   Excel File      .xls\n"
            "bmp   Bitmap File     .bmp\n"
            "jpeg  JPEG File       .jpg\n"
            "rtf   RTF File        .rtf\n"
            "html  HTML File       .htm\n"
            "css2  CSS2 File       .htm\n"
            "pdf   Adobe PDF File  .pdf\n"
            "xlsx  Excel Workbook  .xlsx\n"
            "png   PNG File        .png\n");
}

TEST(VeltoExport, DemoExportsTheSampleReportToEveryFormat) {
  // -j 1: the page images are written in turn with the other pages, so the order of the list is fixed.
  for (const char* args : {"-j 1 --demo demo", "-j 1 --demo"}) {
    TTempDir dir;
    TOutcome o = RunExport(args, dir.Path());
    std::string folder = std::string_view(args) == "-j 1 --demo" ? "velto-demo" : "demo";
    EXPECT_EQ(o.Status, 0) << o.Err;
    // The worksheets that hold cells only say what of the report's drawings they left out.
    std::string warnings;
    for (const char* f : {"wk1/sample.wk1: Lotus 123 File", "wq1/sample.wq1: Quattro File", "xls/sample.xls: Excel File"})
      warnings += "velto-export: warning: " + folder + "/" + f +
                  ": 2 pictures, 5 lines, 3 boxes and 3 links were left out: the worksheet holds the cells' "
                  "texts only (no pictures, lines, boxes or links)\n";
    EXPECT_EQ(o.Err, warnings);
    // Four report pages, the third without text; each page's files as it is completed, the web
    // pages' logo before the first page that shows it.
    std::vector<std::string> expected;
    for (const char* f :
         {"bmp/IMG0001.bmp", "jpeg/IMG0001.jpg", "html/RPT_0001.png", "html/RPT0001.HTM", "css2/RPT_0001.png",
          "css2/RPT0001.HTM", "png/IMG0001.png",
          "bmp/IMG0002.bmp", "jpeg/IMG0002.jpg", "html/RPT0002.HTM", "css2/RPT0002.HTM", "png/IMG0002.png",
          "bmp/IMG0003.bmp", "jpeg/IMG0003.jpg", "html/RPT0003.HTM", "css2/RPT0003.HTM", "png/IMG0003.png",
          "wk1/sample.wk1",  "wq1/sample.wq1",   "xls/sample.xls",   "rtf/sample.rtf",   "pdf/sample.pdf",
          "xlsx/sample.xlsx"})
      expected.push_back(folder + "/" + f);
    EXPECT_EQ(Lines(o.Out), expected);
    EXPECT_EQ(FilesIn(dir.Path() / folder / "html"),
              (std::vector<std::string>{"RPT0001.HTM", "RPT0002.HTM", "RPT0003.HTM", "RPT_0001.png"}));
    std::string last = ReadFile((dir.Path() / folder / "html" / "RPT0003.HTM").string());
    EXPECT_EQ(last.find("RPT0004.HTM"), std::string::npos);
  }
}

// Only the PDF holds an outline: every other format writes the same bytes whether the report
// marks outline entries or not.
TEST(VeltoExport, OutlineEntriesChangeNoFormatButThePDF) {
  TTempDir dir;
  const std::string runs = R"({"x": 100, "y": 100, "text": "Sales"}, {"x": 100, "y": 500, "text": "North"})";
  const std::string marks = R"({"kind": "outline", "title": "Sales", "y": 100}, )";
  const std::string tail = R"(, {"kind": "outline", "title": "North", "level": 2, "y": 500})";
  WriteFile(dir.File("marked.json"), R"({"pages": [{"runs": [)" + marks + runs + tail + "]}, {\"runs\": [" + marks + runs + "]}]}");
  WriteFile(dir.File("plain.json"), R"({"pages": [{"runs": [)" + runs + "]}, {\"runs\": [" + runs + "]}]}");
  const std::string fixed = "-q -f all --set pdf.creationdate=20261224 --set xlsx.creationdate=20261224 ";
  for (const char* name : {"marked", "plain"}) {
    const TOutcome o = RunExport(fixed + "-o " + name + " " + name + ".json", dir.Path());
    ASSERT_EQ(o.Status, 0) << o.Err;
  }
  std::size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path() / "plain")) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), dir.Path() / "plain");
    fs::path marked = dir.Path() / "marked" / relative;
    if (marked.stem() == "plain") marked.replace_filename("marked" + marked.extension().string());
    ASSERT_TRUE(fs::exists(marked)) << marked;
    const std::string a = ReadFile(entry.path().string()), b = ReadFile(marked.string());
    if (relative.begin()->string() == "pdf")
      EXPECT_NE(a, b);
    else
      EXPECT_EQ(a, b) << relative;
    ++compared;
  }
  EXPECT_GE(compared, 11u);  // a file of every format at least
}

TEST(VeltoExport, WarnsOnceOfTheFontsAnExcelSheetCannotNumber) {
  // 260 fonts of their own besides the sheet's five: 10 find no number, on every page they are used.
  std::string json = "{\"pages\": [";
  for (int page = 0; page < 2; ++page) {
    json += page ? ", {\"runs\": [" : "{\"runs\": [";
    for (int k = 0; k < 260; ++k)
      json += std::string(k ? ", " : "") + "{\"x\": 1, \"y\": " + std::to_string(2 + k * 10) +
              ", \"text\": \"f\", \"font\": {\"name\": \"Arial\", \"size\": " + std::to_string(11 + k) + "}}";
    json += "]}";
  }
  TTempDir dir;
  WriteFile(dir.File("in.json"), json + "]}");
  TOutcome o = RunExport("-f xls,wk1 -o out in.json", dir.Path());
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Err,
            "velto-export: warning: out/xls/in.xls: the sheet holds 255 fonts, the most an Excel 4 sheet can "
            "number: the runs in 10 more fonts are shown in Arial 10\n");
}

}  // namespace
}  // namespace velto
