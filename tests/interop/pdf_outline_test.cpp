// The outline of our PDF files as readers list it: MuPDF prints each entry with its nesting, its
// page and the height it points at, qpdf checks the file's structure, and the command writes the
// outline a recording marks.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/pdf/pdf_filter.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::MakeOutline;
using test::MakeRun;
using test::RunCommand;
using test::ShellQuote;
using test::TPage;
using test::TTempDir;

// The reader's output and messages, in a folder of its own.
std::string Read(const std::string& Command) {
  TTempDir work;
  std::string out;
  EXPECT_EQ(RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &out), 0)
      << out;
  return out;
}

class PDFOutline : public ::testing::Test {
 protected:
  void SetUp() override { VELTO_REQUIRE_READERS("qpdf", "mutool"); }
  void TearDown() override { VeltoFilters().PDFOptions->Outline = TPDFOutlineMode::Marks; }

  // The outline of the pages written with Mode, as MuPDF lists it: a line an entry, its depth in
  // tabs, "-" for an open entry with children, "|" for one without, the title, the page and the
  // height from the page's top in points. The file passes qpdf's check.
  std::string Outline(const std::vector<TPage>& Pages, TPDFOutlineMode Mode) {
    VeltoFilters().PDFOptions->Outline = Mode;
    const std::string path = Dir.File("outline.pdf");
    TPDFFilter filter(path);
    test::RunJob(filter, Pages);
    const std::string check = Read("qpdf --check " + ShellQuote(path));
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    PageMode = Read("mutool show " + ShellQuote(path) + " trailer/Root/PageMode");
    return Read("mutool show " + ShellQuote(path) + " outline");
  }

  TTempDir Dir;
  std::string PageMode;  // of the last file, as MuPDF shows it
};

// Levels nest under the nearest lower level before them, a skipped level included; entries point
// at their own page and height (A4 is 841 points high; 10 mm is 28 points); a page without text
// is no page and its entry goes with it; titles beyond ASCII read back as their characters.
TEST_F(PDFOutline, MarksReadBackWithTheirPagesHeightsAndNesting) {
  test::TUtf8Texts utf8;
  const std::vector<TPage> pages = test::InUtf8({
      {MakeOutline("Sales", 1, 100), MakeRun(100, 100, "Sales"), MakeOutline("North", 2, 500),
       MakeRun(100, 500, "North")},
      {MakeRun(100, 200, "x"), MakeOutline("D\xE9tails \x80 (1)", 3, 200)},
      {MakeOutline("nowhere", 1, 0)},
      {MakeOutline("Costs"), MakeRun(100, 200, "y"), MakeOutline("Rent", 2, 1000),
       MakeOutline("Tax", 3, 1500), MakeOutline("Power", 2, 3000)},
  });
  EXPECT_EQ(Outline(pages, TPDFOutlineMode::Marks),
            "-\t\"Sales\"\t#page=1&zoom=nan,0,28\n"
            "-\t\t\"North\"\t#page=1&zoom=nan,0,141\n"
            "|\t\t\t\"D\xC3\xA9tails \xE2\x82\xAC (1)\"\t#page=2&zoom=nan,0,56\n"
            "-\t\"Costs\"\t#page=3&zoom=nan,0,0\n"
            "-\t\t\"Rent\"\t#page=3&zoom=nan,0,283\n"
            "|\t\t\t\"Tax\"\t#page=3&zoom=nan,0,425\n"
            // below the foot of the page: the destination shows its foot
            "|\t\t\"Power\"\t#page=3&zoom=nan,0,841\n");
  EXPECT_EQ(PageMode, "/UseOutlines\n");
}

TEST_F(PDFOutline, TheOptionChoosesTheEntries) {
  const std::vector<TPage> unmarked = {{MakeRun(0, 0, "a")}, {}, {MakeRun(0, 0, "b")}, {MakeRun(0, 0, "c")}};
  const std::vector<TPage> marked = {{MakeRun(0, 0, "a")}, {MakeRun(0, 0, "b"), MakeOutline("Only", 1, 100)}};
  struct {
    const char* Name;
    const std::vector<TPage>& Pages;
    TPDFOutlineMode Mode;
    const char* Expected;
  } cases[] = {
      {"pages: one entry a page, at its top", unmarked, TPDFOutlineMode::Pages,
       "|\t\"Page 1\"\t#page=1&zoom=nan,0,0\n|\t\"Page 2\"\t#page=2&zoom=nan,0,0\n"
       "|\t\"Page 3\"\t#page=3&zoom=nan,0,0\n"},
      {"pages, when the report marks its own", marked, TPDFOutlineMode::Pages,
       "|\t\"Only\"\t#page=2&zoom=nan,0,28\n"},
      {"marks, and none marked", unmarked, TPDFOutlineMode::Marks, ""},
      {"none", marked, TPDFOutlineMode::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Outline(c.Pages, c.Mode), c.Expected);
    // A file without an outline does not ask the reader to show one.
    EXPECT_EQ(PageMode, *c.Expected ? "/UseOutlines\n" : "null\n");
  }
}

// The command writes the outline that a recording marks, with the option set on its line.
TEST_F(PDFOutline, TheCommandWritesARecordingsOutline) {
  const std::string recording = Dir.File("report.jsonl");
  test::WriteFile(
      recording,
      "{}\n"
      "{\"runs\": [{\"kind\": \"outline\", \"title\": \"Summary\"}, {\"x\": 0, \"y\": 0, \"text\": \"a\"}]}\n"
      "{\"runs\": [{\"x\": 0, \"y\": 0, \"text\": \"b\"}, "
      "{\"kind\": \"outline\", \"title\": \"Detail\", \"level\": 2, \"y\": 100}]}\n");
  const std::string program = (std::filesystem::path(test::BuildDir()) / "velto-export").string();
  const std::string pdf = Dir.File("report.pdf");
  for (const char* set : {"", " --set pdf.outline=pages"}) {
    SCOPED_TRACE(set);
    Read(ShellQuote(program) + " -q -f pdf" + set + " -o " + ShellQuote(pdf) + " " + ShellQuote(recording));
    EXPECT_EQ(Read("mutool show " + ShellQuote(pdf) + " outline"),
              "-\t\"Summary\"\t#page=1&zoom=nan,0,0\n|\t\t\"Detail\"\t#page=2&zoom=nan,0,28\n");
  }
  Read(ShellQuote(program) + " -q -f pdf --set pdf.outline=none -o " + ShellQuote(pdf) + " " +
       ShellQuote(recording));
  EXPECT_EQ(Read("mutool show " + ShellQuote(pdf) + " outline"), "");
}

}  // namespace
}  // namespace velto
