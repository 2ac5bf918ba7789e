// Where poppler and MuPDF show the runs of the placement report in our PDF: every run whole and in
// its captured box, the white headings visible on their navy backgrounds, the italic faces used,
// underline and strike-out drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formats/pdf/pdf_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::FindProgram;
using test::RunCommand;
using test::TTempDir;

using test::ShellQuote;

// Runs a reader in a folder of its own; returns its exit status, and its output and messages.
int Read(const std::string& Command, std::string& Output) {
  TTempDir work;
  return RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &Output);
}

// A page as pdftoppm renders it at 96 dpi, read back through Pillow.
struct TPicture {
  int Width = 0, Height = 0;
  std::string Pixels;  // RGB, row by row

  // The pixel box of a box in millimetres, Inset pixels inside it.
  struct TArea {
    int X0, Y0, X1, Y1;
  };
  static TArea Area(const test::TBox& B, int Inset) {
    auto px = [](double mm) { return static_cast<int>(mm / 25.4 * 96 + 0.5); };
    return {px(B.Left) + Inset, px(B.Top) + Inset, px(B.Right) - Inset, px(B.Bottom) - Inset};
  }
  template <class Test>
  int Count(const TArea& A, Test T) const {
    int n = 0;
    for (int y = std::max(A.Y0, 0); y < std::min(A.Y1, Height); ++y)
      for (int x = std::max(A.X0, 0); x < std::min(A.X1, Width); ++x) n += T(At(x, y)) ? 1 : 0;
    return n;
  }
  std::array<int, 3> At(int X, int Y) const {
    const std::size_t p = (static_cast<std::size_t>(Y) * Width + X) * 3;
    return {static_cast<unsigned char>(Pixels[p]), static_cast<unsigned char>(Pixels[p + 1]),
            static_cast<unsigned char>(Pixels[p + 2])};
  }
};

bool IsNavy(const std::array<int, 3>& P) { return P[0] < 40 && P[1] < 40 && P[2] > 100 && P[2] < 160; }
bool IsLight(const std::array<int, 3>& P) { return P[0] > 200 && P[1] > 200 && P[2] > 200; }
bool IsDark(const std::array<int, 3>& P) { return P[0] < 100 && P[1] < 100 && P[2] < 100; }
bool IsGrey(const std::array<int, 3>& P) {
  return P[0] > 90 && P[0] < 170 && std::abs(P[0] - P[1]) < 12 && std::abs(P[0] - P[2]) < 12;
}

class PDFPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "python3:PIL");
    Pages = test::PlacementReport();
    Runs = test::ExpectedRuns(Pages);
    Path = Dir.File("placement.pdf");
    TPDFFilter filter(Path);
    test::RunJob(filter, Pages);
  }

  const test::TExpectedRun& RunOf(const std::string& Text) const {
    for (const test::TExpectedRun& r : Runs)
      if (r.Text == Text) return r;
    throw std::logic_error("no run " + Text);
  }

  TPicture Render() {
    const std::string png = Dir.File("page.png");
    std::string out;
    EXPECT_EQ(
        Read("pdftoppm -r 96 -png -singlefile " + ShellQuote(Path) + " " + ShellQuote(Dir.File("page")), out),
        0)
        << out;
    const test::TPicture decoded = test::DecodePicture(png, Dir.Path().string());
    TPicture p;
    p.Width = decoded.Width;
    p.Height = decoded.Height;
    p.Pixels = decoded.RGB;
    EXPECT_EQ(decoded.Format, "PNG");
    return p;
  }

  TTempDir Dir;
  std::vector<test::TPage> Pages;
  std::vector<test::TExpectedRun> Runs;
  std::string Path;
};

TEST_F(PDFPlacement, EveryRunIsWholeAndInItsCapturedBox) {
  std::string out;
  EXPECT_EQ(Read("qpdf --check " + ShellQuote(Path), out), 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;

  // The file sets every place in whole points, truncated. poppler gives where each word starts and
  // ends to a hundredth of a point, but its heights from the standard fonts' own ascents, not the
  // line the run was measured in; MuPDF gives each character's origin, and so the baseline too.
  const test::TPlacementRules rules{.UnitsPerMm = test::PointsPerMm};
  ASSERT_EQ(Read("pdftotext -bbox " + ShellQuote(Path) + " -", out), 0) << out;
  test::TPlacementRules across = rules;
  across.Vertical = false;
  std::vector<std::string> faults = test::CheckPlacement(Runs, test::ParseWordBoxes(out), across);
  for (const std::string& f : test::CheckPlacement(Runs, test::MuPDFWords(Dir, Path), rules))
    faults.push_back("MuPDF: " + f);
  std::size_t faulty = 0;
  for (const test::TExpectedRun& r : Runs)
    faulty += std::any_of(faults.begin(), faults.end(), [&](const std::string& f) {
      return f.find("\"" + r.Text + "\"") != std::string::npos;
    });
  RecordProperty("RunsInPlace", std::to_string(Runs.size() - faulty) + " of " + std::to_string(Runs.size()));
  EXPECT_TRUE(faults.empty()) << Runs.size() - faulty << " of " << Runs.size() << " runs in place:\n"
                              << test::Describe(faults);
}

TEST_F(PDFPlacement, WhiteHeadingsShowOnTheirNavyBackgrounds) {
  const TPicture page = Render();
  EXPECT_EQ(page.Width, 794);  // 595 points
  for (const char* heading : {"Description", "Qty", "Unit price", "Amount"}) {
    const TPicture::TArea box = TPicture::Area(RunOf(heading).Box, 1);
    const int all = (box.X1 - box.X0) * (box.Y1 - box.Y0);
    // Mostly navy, with the white letters on it.
    EXPECT_GT(page.Count(box, IsNavy), all / 3) << heading;
    EXPECT_GT(page.Count(box, IsLight), all / 20) << heading;
  }
  // The rows between the headings' boxes stay white: each run is filled over its own box only.
  const test::TBox& qty = RunOf("Qty").Box;
  const test::TBox& price = RunOf("Unit price").Box;
  const TPicture::TArea gap = TPicture::Area({1, qty.Right, qty.Top, price.Left, qty.Bottom}, 2);
  EXPECT_EQ(page.Count(gap, IsNavy), 0);
}

TEST_F(PDFPlacement, UnderlineAndStrikeOutAreDrawnAcrossTheirRuns) {
  const TPicture page = Render();
  // A row under "Total due", between its baseline and its box's foot, dark over most of its width.
  auto fullRow = [&](const test::TBox& Box, double From, double To, bool (*Test)(const std::array<int, 3>&)) {
    const TPicture::TArea a = TPicture::Area(Box, 0);
    const int top = a.Y0 + static_cast<int>((a.Y1 - a.Y0) * From),
              bottom = a.Y0 + static_cast<int>((a.Y1 - a.Y0) * To);
    for (int y = top; y < bottom; ++y)
      if (page.Count({a.X0 + 1, y, a.X1 - 1, y + 1}, Test) >= (a.X1 - a.X0 - 2) * 8 / 10) return true;
    return false;
  };
  EXPECT_TRUE(fullRow(RunOf("Total due").Box, 0.7, 1.0, IsDark));
  EXPECT_FALSE(fullRow(RunOf("Total due").Box, 0.0, 0.7, IsDark));
  // The grey strike-out through the middle of "was € 4,850.00".
  EXPECT_TRUE(fullRow(RunOf("was € 4,850.00").Box, 0.3, 0.7, IsGrey));
  // An underline or strike-out on no other run.
  EXPECT_FALSE(fullRow(RunOf("Velto Trading Ltd.").Box, 0.0, 1.0, IsDark));
}

TEST_F(PDFPlacement, ItalicRunsUseTheItalicStandardFonts) {
  std::string fonts;
  ASSERT_EQ(Read("pdffonts " + ShellQuote(Path), fonts), 0) << fonts;
  for (const char* name :
       {"Helvetica ", "Helvetica-Bold ", "Times-Bold ", "Times-Italic ", "Helvetica-Oblique ", "Courier "})
    EXPECT_NE(fonts.find(std::string("\n") + name), std::string::npos) << name << " not in\n" << fonts;
  EXPECT_EQ(fonts.find("\nTimes-Roman "), std::string::npos) << fonts;  // no run is upright serif
}

TEST_F(PDFPlacement, MuPDFDrawsThePageWithoutComplaint) {
  std::string out;
  EXPECT_EQ(Read("mutool draw -r 96 -o " + ShellQuote(Dir.File("mupdf.png")) + " " + ShellQuote(Path), out),
            0)
      << out;
  // It names each page it draws, and says for every file that it has no colour management.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("page ", 0) != 0 && line.find("ICC support is not available") == std::string::npos)
      ADD_FAILURE() << "mutool: " << line;
  EXPECT_GT(test::ReadFile(Dir.File("mupdf.png")).size(), 1000u);
}

}  // namespace
}  // namespace velto
