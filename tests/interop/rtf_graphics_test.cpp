// The graphics report's lines, boxes, pictures and links as LibreOffice lays out the RTF document:
// each line, box and picture where the report put it (within 0.5 mm) on its own sheet, the pictures'
// pixels those of their files scaled to their boxes, the white headings on the navy band in front
// of it, the runs across the paper where the RTF placement rules put them, and each link leading
// where it should.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/rtf/rtf_filter.h"
#include "interop/graphics_report.h"
#include "interop/placement.h"
#include "interop/realistic_reports.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

constexpr int Dpi = 200;

std::string Hex(TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  char s[8];
  std::snprintf(s, sizeof s, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return s;
}

std::string Mm(const test::TBox& Box) {
  char s[96];
  std::snprintf(s, sizeof s, "%d %.2f %.2f %.2f %.2f", Box.Page, Box.Left, Box.Top, Box.Right, Box.Bottom);
  return s;
}

// Converts the report's RTF document in Dir with LibreOffice to Format (pdf, odt).
void Convert(const TTempDir& Dir, const std::string& Format) {
  std::string out;
  ASSERT_EQ(RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" + Dir.File("profile") +
                           " --convert-to " + Format + " --outdir " + ShellQuote(Dir.File("out")) + " " +
                           ShellQuote(Dir.File("graphics.rtf")) + " 2>&1",
                       &out),
            0)
      << out;
}

std::string Check(const std::string& Arguments) {
  std::string out;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(VELTO_TEST_SOURCE_DIR "/rtf_graphics_check.py") +
                           " " + Arguments + " 2>&1",
                       &out),
            0)
      << out;
  return out;
}

class RTFGraphics : public testing::Test {
 protected:
  void Export() {
    TRTFFilter filter(Dir.File("graphics.rtf"));
    test::RunJob(filter, Report);
  }
  TTempDir Dir;
  const std::vector<test::TPage> Report = test::GraphicsReport();
};

TEST_F(RTFGraphics, LibreOfficeShowsEachDrawingWhereTheReportPutIt) {
  VELTO_REQUIRE_READERS("soffice", "pdftoppm", "pdfinfo", "mutool");
  Export();
  Convert(Dir, "pdf");
  std::string info;
  RunCommand("pdfinfo " + ShellQuote(Dir.File("out/graphics.pdf")), &info);
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << "each page on its own sheet\n" << info;
  ASSERT_EQ(RunCommand("pdftoppm -png -r " + std::to_string(Dpi) + " " +
                       ShellQuote(Dir.File("out/graphics.pdf")) + " " + ShellQuote(Dir.File("page"))),
            0);

  std::string expected;
  for (const test::TExpectedDrawing& d : test::ExpectedDrawings(Report)) {
    switch (d.Kind) {
      case TRecordingItemKind::Line:
        // LibreOffice draws a dashed shape solid (it does not read lineDashing): only its place counts.
        expected += "line " + Mm(d.Box) + " " + Hex(d.Color) + " 0\n";
        break;
      case TRecordingItemKind::Box:
        expected += "box " + Mm(d.Box) + " " + Hex(d.Color) + "\n";
        break;
      default:
        expected +=
            "picture " + Mm(d.Box) + " " +
            test::TestDataPath(SamePicture(d.Picture, test::LogoPicture()) ? "logo.png" : "photo.jpg") + "\n";
    }
  }
  // The white headings, drawn after the band: their middles, where their strokes are.
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(Report);
  int headings = 0;
  for (const test::TExpectedRun& run : runs)
    if (run.Text == "Item" || run.Text == "Quantity" || run.Text == "Amount") {
      test::TBox box = run.Box;
      const double middle = (box.Top + box.Bottom) / 2;
      box.Top = middle - 1, box.Bottom = middle + 1;
      expected += "white " + Mm(box) + "\n";
      ++headings;
    }
  EXPECT_EQ(headings, 3);
  test::WriteFile(Dir.File("expected.txt"), expected);
  EXPECT_EQ(Check(ShellQuote(Dir.File("expected.txt")) + " " + ShellQuote(Dir.File("page")) + " " +
                  std::to_string(Dpi)),
            "");

  // The runs keep their places across the paper, and their distances from the lines above them.
  test::TPlacementRules rules = test::WithinOneAndAHalfMm;
  rules.FromLineAbove = true, rules.FlowTop = 2.5;
  const auto faults = test::CheckPlacement(runs, test::MuPDFWords(Dir, Dir.File("out/graphics.pdf")), rules);
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

// Three pages, each with text above a navy band drawn before the white headings over it, and a
// framed box drawn before the text in it. LibreOffice kept drawing shapes behind the text only in
// the document's first paragraph: on the later pages the band hid its headings.
TEST(RTFGraphicsBehind, LibreOfficeKeepsBoxesBehindTheTextOnEveryPage) {
  VELTO_REQUIRE_READERS("soffice", "pdftoppm", "pdfinfo");
  const TColor navy = 0x64381F;  // #1F3864
  const TFont body = test::MakeFont("Arial", 10);
  const TFont heading = test::MakeFont("Arial", 10, {TFontStyle::fsBold}, clWhite);
  std::vector<test::TPage> report;
  for (int page = 1; page <= 3; ++page) {
    test::TPage p;
    const double top = 200 + 100 * page;  // a band lower down each page
    p.push_back(test::MakeRun(150, 100, "Page " + std::to_string(page), body));
    p.push_back(test::MakeBox(100, top, 1900, 80, navy));
    p.push_back(test::MakeRun(150, top + 20, "Region", heading, taLeftJustify, navy));
    p.push_back(test::MakeRun(1950, top + 20, "Revenue", heading, taRightJustify, navy));
    p.push_back(test::MakeBox(1300, top + 200, 700, 100, 0xCCF2FF, {5, navy}));
    p.push_back(test::MakeRun(1350, top + 230, "Total", heading, taLeftJustify, navy));
    report.push_back(p);
  }
  TTempDir dir;
  {
    TRTFFilter filter(dir.File("graphics.rtf"));
    test::RunJob(filter, report);
  }
  Convert(dir, "pdf");
  std::string info;
  RunCommand("pdfinfo " + ShellQuote(dir.File("out/graphics.pdf")), &info);
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  ASSERT_EQ(RunCommand("pdftoppm -png -r " + std::to_string(Dpi) + " " +
                       ShellQuote(dir.File("out/graphics.pdf")) + " " + ShellQuote(dir.File("page"))),
            0);
  // The white texts' middles, where their strokes are.
  std::string expected;
  int whites = 0;
  for (const test::TExpectedRun& run : test::ExpectedRuns(report))
    if (run.Text == "Region" || run.Text == "Revenue" || run.Text == "Total") {
      test::TBox box = run.Box;
      const double middle = (box.Top + box.Bottom) / 2;
      box.Top = middle - 1, box.Bottom = middle + 1;
      expected += "white " + Mm(box) + "\n";
      ++whites;
    }
  EXPECT_EQ(whites, 9);
  test::WriteFile(dir.File("expected.txt"), expected);
  EXPECT_EQ(Check(ShellQuote(dir.File("expected.txt")) + " " + ShellQuote(dir.File("page")) + " " +
                  std::to_string(Dpi)),
            "");
}

TEST_F(RTFGraphics, LibreOfficeFollowsEachLinkWhereTheReportLeads) {
  VELTO_REQUIRE_READERS("soffice", "unzip");
  Export();
  Convert(Dir, "odt");
  ASSERT_EQ(RunCommand("unzip -o -q " + ShellQuote(Dir.File("out/graphics.odt")) + " content.xml -d " +
                       ShellQuote(Dir.File("odt"))),
            0);
  std::string expected;
  for (const test::TExpectedLink& link : test::ExpectedLinks(Report))
    expected +=
        "link\t" + std::to_string(link.Page) + "\t" + link.Text + "\t" +
        (link.Link.IsWeb() ? link.Link.WebAddress() : "#page" + std::to_string(link.Link.TargetPage())) +
        "\n";
  for (std::size_t p = 0; p < Report.size(); ++p)
    for (const test::TRun& run : Report[p])
      if (run.Kind == TRecordingItemKind::Text)
        expected += "text\t" + std::to_string(p + 1) + "\t" + run.Text + "\n";
  test::WriteFile(Dir.File("links.txt"), expected);
  EXPECT_EQ(
      Check("links " + ShellQuote(Dir.File("links.txt")) + " " + ShellQuote(Dir.File("odt/content.xml"))),
      "");
}

}  // namespace
}  // namespace velto
