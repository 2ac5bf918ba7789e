// The velto-export command, run as a program: bad input and usage, the stream form on standard
// input, options, where files go, failed exports, --list and --demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
  WriteFile(dir.File("late.json"), R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}, {},
                                       {"runs": [{"x": 1, "y": 2}]}]})");
  o = RunExport("--check late.json", dir.Path());
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(o.Out, "");
  EXPECT_EQ(o.Err.substr(0, 50), "velto-export: error: late.json:2:50: pages[2].runs");
  o = RunExport("--check -f pdf late.json", dir.Path());
  EXPECT_EQ(o.Status, 2);
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"drawn.json", "in.jsonl", "late.json"}));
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
