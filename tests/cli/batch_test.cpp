// The velto-export command with several INPUTs, and -j: where each input's files go, what a bad or
// failing input does to the others, usage, and the same bytes whatever the number of jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunExport;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

// A recording of Pages pages, its texts in several fonts, colours and alignments, one page in
// three with a line beyond Windows-1252; Tag tells the recordings apart.
std::string Recording(int Pages, const std::string& Tag) {
  std::string json =
      R"({"fonts": {"big": {"name": "Times New Roman", "size": 16, "style": ["bold"], "color": "#203080"},
                    "mono": {"name": "Courier New", "size": 9}},
         "pages": [)";
  for (int p = 1; p <= Pages; ++p) {
    const std::string n = std::to_string(p);
    json += std::string(p > 1 ? ", " : "") + R"({"runs": [
      {"x": 1050, "y": 100, "text": ")" +
            Tag + " page " + n + R"(", "font": "big", "align": "center"},
      {"x": 150, "y": 300, "text": "Item )" +
            n + R"(", "background": "#FFE0A0"},
      {"x": 1900, "y": 300, "text": ")" +
            std::to_string(p * 1234) + R"(.50", "font": "mono", "align": "right"})" +
            (p % 3 == 0 ? R"(, {"x": 150, "y": 500, "text": "Zażółć \u03b1\u03b2 \u4e2d\u6587"})" : "") +
            "]}";
  }
  return json + "]}";
}

// Every regular file under Dir, relative to it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& Dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), Dir).string()] = ReadFile(e.path().string());
  return files;
}

// A file's bytes for comparing two exports: a workbook's parts without its document properties,
// which hold the second it was written.
std::string ComparedBytes(const fs::path& File) {
  if (File.extension() != ".xlsx") return ReadFile(File.string());
  static const std::string unzip = test::FindProgram("unzip");
  std::string parts;
  EXPECT_EQ(test::RunCommand("'" + unzip + "' -p '" + File.string() + "' -x docProps/core.xml", &parts), 0);
  return parts;
}

std::vector<std::string> Sorted(std::vector<std::string> Names) {
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Each line of standard error is one whole message of the command.
void ExpectWholeMessages(const std::string& Err) {
  for (const std::string& line : Lines(Err)) EXPECT_EQ(line.rfind("velto-export: ", 0), 0u) << Err;
}

TEST(Batch, NamesEachInputsJobFilesAfterItsStem) {
  struct TCase {
    const char* Args;
    std::vector<std::string> Listed;  // sorted; the inputs are a.json and in/b.jsonl
  };
  // Page files are named after the job file: RPT0001.HTM of two inputs would be one file.
  const TCase cases[] = {
      {"-f pdf -o out", {"out/a.pdf", "out/b.pdf"}},
      {"-f html -o out/deeper", {"out/deeper/a0001.htm", "out/deeper/a0002.htm", "out/deeper/b0001.htm"}},
      {"-f bmp", {"a0001.bmp", "a0002.bmp", "b0001.bmp"}},
      {"-f pdf,jpeg -o out",
       {"out/jpeg/a0001.jpg", "out/jpeg/a0002.jpg", "out/jpeg/b0001.jpg", "out/pdf/a.pdf", "out/pdf/b.pdf"}},
      {"-f rtf,css2 -j 1", {"css2/a0001.htm", "css2/a0002.htm", "css2/b0001.htm", "rtf/a.rtf", "rtf/b.rtf"}},
      {"--set css2.usefilename=yes -f css2 -o out", {"out/a0001.htm", "out/a0002.htm", "out/b0001.htm"}},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("a.json"), Recording(2, "a"));
    fs::create_directory(dir.Path() / "in");
    WriteFile(dir.File("in/b.jsonl"), "{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"b\"}]}\n");
    TOutcome o = RunExport(std::string(c.Args) + " a.json in/b.jsonl", dir.Path());
    EXPECT_EQ(o.Status, 0) << c.Args << ": " << o.Err;
    EXPECT_EQ(o.Err, "") << c.Args;
    EXPECT_EQ(Sorted(Lines(o.Out)), c.Listed) << c.Args;
    std::vector<std::string> written;
    for (const auto& [name, bytes] : Tree(dir.Path()))
      if (name != "a.json" && name != "in/b.jsonl") written.push_back(name);
    EXPECT_EQ(written, c.Listed) << c.Args << ": each file listed once, and nothing else written";
  }
  // The pages of one input link to each other under their own names.
  TTempDir dir;
  WriteFile(dir.File("a.json"), Recording(2, "a"));
  WriteFile(dir.File("b.json"), Recording(1, "b"));
  ASSERT_EQ(RunExport("-q -f html -o out a.json b.json", dir.Path()).Status, 0);
  EXPECT_NE(ReadFile(dir.File("out/a0001.htm")).find("HREF=\"a0002.htm\""), std::string::npos);
}

TEST(Batch, ABadOrFailingInputDoesNotStopTheOthers) {
  struct TCase {
    const char* Why;
    const char* Args;
    int Status;
    std::vector<std::string> Listed;  // sorted
    std::vector<std::string> Errors;  // the start of each line of standard error, sorted
  };
  const TCase cases[] = {
      {"bad inputs among good ones",
       "-f pdf -o out a.json bad.json missing.json c.json",
       2,
       {"out/a.pdf", "out/c.pdf"},
       {"velto-export: error: bad.json:1:30: pages[0].runs[0]: malformed JSON",
        "velto-export: error: missing.json: cannot open the recording: no such file"}},
      {"a failing output among good ones",
       "-f pdf -o out a.json b.json c.json",
       1,
       {"out/a.pdf", "out/c.pdf"},
       {"velto-export: error: b.json: pdf: Cannot create file \"out/b.pdf\""}},
      {"a page file that fails after the first",
       "-f html -o out a.json full.json c.json",
       1,
       {"out/a0001.htm", "out/a0002.htm", "out/c0001.htm", "out/c0002.htm", "out/full0001.htm"},
       {"velto-export: error: full.json: html: Cannot write to file \"out/"}},
      {"both: the bad input wins",
       "-f pdf -o out a.json b.json bad.json",
       2,
       {"out/a.pdf"},
       {"velto-export: error: b.json: pdf: Cannot create file \"out/b.pdf\"",
        "velto-export: error: bad.json:1:30: pages[0].runs[0]: malformed JSON"}},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    for (const char* name : {"a.json", "b.json", "c.json", "full.json"})
      WriteFile(dir.File(name), Recording(2, name));
    WriteFile(dir.File("bad.json"), R"({"pages": [{"runs": [{"x": 1 "y": 2}]}]})");
    fs::create_directories(dir.Path() / "out" / "b.pdf");  // a folder where b's job file goes
    fs::create_symlink("/dev/full", dir.Path() / "out" / "full0002.htm");
    TOutcome o = RunExport(c.Args, dir.Path());
    EXPECT_EQ(o.Status, c.Status) << c.Why << ": " << o.Err;
    EXPECT_EQ(Sorted(Lines(o.Out)), c.Listed) << c.Why;
    for (const std::string& f : c.Listed)
      EXPECT_TRUE(fs::is_regular_file(dir.Path() / f)) << c.Why << ": " << f;
    ExpectWholeMessages(o.Err);
    std::vector<std::string> errors = Lines(o.Err);
    ASSERT_EQ(errors.size(), c.Errors.size()) << c.Why << ": " << o.Err;
    std::vector<std::string> expected = c.Errors;
    // Which worker ends first is not fixed: match each expected start to a line.
    for (const std::string& e : expected)
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                              [&](const std::string& line) { return line.rfind(e, 0) == 0; }))
          << c.Why << ": no line starts with " << e << "\n"
          << o.Err;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
      EXPECT_NE(entry.path().extension(), ".tmp") << c.Why << ": an incomplete file stayed: " << entry.path();
  }
}

TEST(Batch, BadUsageWritesNothing) {
  struct TCase {
    const char* Args;
    const char* Expect;  // the message after "velto-export: error: "
  };
  const TCase cases[] = {
      {"-f pdf -o out a.json sub/a.json b.json",
       "two inputs have the stem \"a\" (a.json and sub/a.json): their files would have the same names"},
      {"-f pdf -o out a.json a.json", "two inputs have the stem \"a\" (a.json and a.json)"},
      {"-f pdf -o out a.json -", "- (standard input) can be an INPUT only when it is the only one"},
      {"-f pdf -o out - a.json", "- (standard input) can be an INPUT only when it is the only one"},
      {"-f html --set HTML.UseFileName=no -o out a.json b.json",
       "--set HTML.UseFileName=no: with several inputs the page files are named after each input's job file"},
      {"-f pdf -j 0 a.json", "-j: expected a number of jobs from 1 to 1024, found \"0\""},
      {"-f pdf -j many a.json b.json", "-j: expected a number of jobs from 1 to 1024, found \"many\""},
      {"-f pdf -j 1025 a.json", "-j: expected a number of jobs from 1 to 1024, found \"1025\""},
      {"-f pdf -j 2.5 a.json", "-j: expected a number of jobs from 1 to 1024, found \"2.5\""},
      {"--check a.json b.json", "--check reads one INPUT"},
      {"--list a.json b.json", "--list takes no other option and no INPUT"},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("a.json"), Recording(1, "a"));
    WriteFile(dir.File("b.json"), Recording(1, "b"));
    fs::create_directory(dir.Path() / "sub");
    WriteFile(dir.File("sub/a.json"), Recording(1, "sub a"));
    TOutcome o = RunExport(c.Args, dir.Path(), dir.File("a.json"));
    const std::string expected = std::string("velto-export: error: ") + c.Expect;
    EXPECT_EQ(o.Status, 2) << c.Args;
    EXPECT_EQ(o.Err.substr(0, expected.size()), expected) << c.Args;
    EXPECT_EQ(Lines(o.Err).size(), 1u) << o.Err;
    EXPECT_EQ(o.Out, "") << c.Args;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.json", "b.json", "sub"})) << c.Args;
    EXPECT_EQ(Tree(dir.Path()).size(), 3u) << c.Args;
  }
}

// The same bytes whatever -j: every format, the page images in several pixel formats, one input
// of many pages and a batch.
TEST(Batch, OneJobAndEightGiveTheSameFiles) {
  VELTO_REQUIRE_READERS("unzip");
  const char* const pixelFormats[][2] = {{"24", "24"}, {"8", "8"}, {"1", "24"}, {"32", "8"}, {"4", "24"}};
  for (const auto& [bmp, jpeg] : pixelFormats) {
    TTempDir dir;
    WriteFile(dir.File("long.json"), Recording(23, "long"));
    WriteFile(dir.File("short.json"), Recording(3, "short"));
    WriteFile(dir.File("other.json"), Recording(5, "other"));
    const std::string options =
        std::string("-q -f all --set pdf.creationdate=20261222 --set bmp.pixelformat=") + bmp +
        " --set jpeg.pixelformat=" + jpeg;
    // Exports into Folder; returns the files written, each listed once.
    auto exportTo = [&](const std::string& Args, const std::string& Folder) {
      TOutcome o = RunExport(options + " " + Args + " -o " + Folder, dir.Path());
      EXPECT_EQ(o.Status, 0) << Args << ": " << o.Err;
      std::vector<std::string> listed = Sorted(Lines(o.Out)), written;
      EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << "listed once";
      for (const auto& [name, bytes] : Tree(dir.Path() / Folder)) written.push_back(Folder + "/" + name);
      EXPECT_EQ(listed, written) << Args << ": every file listed";
      return written;
    };
    for (const char* inputs : {"long.json", "long.json short.json other.json"}) {
      const std::vector<std::string> one = exportTo(std::string("-j 1 ") + inputs, "j1");
      const std::vector<std::string> eight = exportTo(std::string("-j 8 ") + inputs, "j8");
      ASSERT_EQ(one.size(), eight.size()) << inputs;
      EXPECT_GT(one.size(), 40u);
      for (std::size_t k = 0; k < one.size(); ++k) {
        ASSERT_EQ(one[k].substr(3), eight[k].substr(3));
        EXPECT_TRUE(ComparedBytes(dir.Path() / one[k]) == ComparedBytes(dir.Path() / eight[k]))
            << one[k] << " differs with -j 8 (" << inputs << "; pixel formats " << bmp << ", " << jpeg << ")";
      }
      fs::remove_all(dir.Path() / "j1");
      fs::remove_all(dir.Path() / "j8");
    }
  }
}

}  // namespace
}  // namespace velto
