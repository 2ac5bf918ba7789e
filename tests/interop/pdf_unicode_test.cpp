// The multilingual report in our PDF, read back by poppler, qpdf and MuPDF: runs beyond
// Windows-1252 drawn with embedded subsets of the faces they were measured with, their text given
// back whole and in place, and every run drawn where it was captured by both renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/text_encoding.h"
#include "formats/pdf/pdf_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;

int Read(const std::string& Command, std::string& Output) { return RunCommand(Command + " 2>&1", &Output); }

// A page rendered at 96 dpi, as RGB rows read back through Pillow.
struct TPicture {
  int Width = 0, Height = 0;
  std::string Pixels;

  // The ink (pixels clearly darker than the paper) in a box in millimetres.
  int InkIn(const test::TBox& B) const {
    auto px = [](double mm) { return static_cast<int>(mm / 25.4 * 96 + 0.5); };
    int n = 0;
    for (int y = std::max(px(B.Top), 0); y < std::min(px(B.Bottom), Height); ++y)
      for (int x = std::max(px(B.Left), 0); x < std::min(px(B.Right), Width); ++x) {
        const std::size_t p = (static_cast<std::size_t>(y) * Width + x) * 3;
        const int sum = static_cast<unsigned char>(Pixels[p]) + static_cast<unsigned char>(Pixels[p + 1]) +
                        static_cast<unsigned char>(Pixels[p + 2]);
        n += sum < 3 * 160;
      }
    return n;
  }
};

// The page rendered as Png, read back through Pillow (its scratch files in Scratch).
TPicture ReadPicture(const std::string& Png, const std::string& Scratch) {
  const test::TPicture decoded = test::DecodePicture(Png, Scratch);
  TPicture p;
  p.Width = decoded.Width;
  p.Height = decoded.Height;
  p.Pixels = decoded.RGB;
  return p;
}

bool HasRightToLeft(const std::string& Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t c = NextCodePoint(Text, i);
    if (c >= 0x0590 && c <= 0x08FF) return true;
  }
  return false;
}

std::string Reversed(const std::string& Text) {
  std::u32string chars;
  for (std::size_t i = 0; i < Text.size();) chars += NextCodePoint(Text, i);
  std::reverse(chars.begin(), chars.end());
  std::string out;
  for (char32_t c : chars) AppendUtf8(out, c);
  return out;
}

class PDFUnicode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* program : {"qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "/usr/bin/python3"})
      if (test::FindProgram(program).empty()) return;
    Ready = true;
    test::TUtf8Texts utf8;
    Pages = new std::vector<test::TPage>(test::MultilingualReport());
    Runs = new std::vector<test::TExpectedRun>(test::ExpectedRuns(*Pages));
    OutDir = (std::filesystem::path(test::BuildDir()) / "test-output" / "pdf_unicode").string();
    std::filesystem::create_directories(OutDir);
    Path = OutDir + "/multilingual.pdf";
    TPDFFilter filter(Path);
    test::RunJob(filter, *Pages);
  }
  static void TearDownTestSuite() {
    delete Pages;
    delete Runs;
  }
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "python3:PIL");
  }

  static inline bool Ready = false;
  static inline std::vector<test::TPage>* Pages = nullptr;
  static inline std::vector<test::TExpectedRun>* Runs = nullptr;
  static inline std::string OutDir, Path;
};

TEST_F(PDFUnicode, QpdfFindsNoFault) {
  std::string out;
  EXPECT_EQ(Read("qpdf --check " + ShellQuote(Path), out), 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST_F(PDFUnicode, PopplerGivesEveryRunsTextBackInItsBox) {
  std::string out;
  ASSERT_EQ(Read("pdftotext -bbox " + ShellQuote(Path) + " -", out), 0) << out;
  // We draw right-to-left letters in the order they are seen, from the left; poppler's word boxes
  // give the characters of such a word in that order, so a Hebrew run is looked for reversed.
  std::vector<test::TExpectedRun> runs = *Runs;
  for (test::TExpectedRun& r : runs)
    if (HasRightToLeft(r.Text)) r.Text = Reversed(r.Text);
  // Across the page, to a hundredth of a point, on the file's grid of whole points; poppler's word
  // heights come from the fonts' own ascents, so the places down the page are left to the
  // placement report's test, which reads baselines.
  const std::vector<std::string> faults = test::CheckPlacement(
      runs, test::ParseWordBoxes(out), {.Vertical = false, .UnitsPerMm = test::PointsPerMm});
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);

  // The plain text holds every run's characters as the report gave them: poppler puts the
  // right-to-left words back into reading order there (inside embedding marks).
  ASSERT_EQ(Read("pdftotext -layout " + ShellQuote(Path) + " -", out), 0) << out;
  for (const test::TExpectedRun& r : *Runs)
    EXPECT_NE(out.find(r.Text), std::string::npos) << r.Text << "\n" << out;
}

TEST_F(PDFUnicode, OnlyTheFacesOfRunsBeyondWinAnsiAreEmbedded) {
  // What the runs ask for: a standard font for each run of Windows-1252 text (set by hand: the
  // report's countries, headings and amounts in euro are Arial, Arial bold, Courier New and Times
  // New Roman), and an embedded face for each face fontconfig matches to draw a character of a run
  // beyond it (fc-match and fontTools, through ExpectedRuns).
  const std::set<std::string> standard = {"Helvetica", "Helvetica-Bold", "Courier", "Times-Roman"};
  std::set<std::string> embedded;
  for (std::size_t r = 0; r < Runs->size(); ++r)
    if (CountBeyondCp1252((*Pages)[0][r].Text) > 0)
      embedded.insert((*Runs)[r].Faces.begin(), (*Runs)[r].Faces.end());
  std::string out;
  ASSERT_EQ(Read("pdffonts " + ShellQuote(Path), out), 0) << out;
  std::set<std::string> foundStandard, foundEmbedded;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);  // the heading and its rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, kind, word, emb, sub, uni;
    fields >> name >> kind;
    // The type is one or two words ("Type 1", "CID TrueType", "CID Type 0C"); the encoding one.
    while (fields >> word && word != "Custom" && word != "Identity-H" && word != "WinAnsi") {
    }
    fields >> emb >> sub >> uni;
    if (name.size() > 7 && name[6] == '+') {
      EXPECT_EQ(emb + sub + uni, "yesyesyes") << line;
      foundEmbedded.insert(name.substr(7));
    } else {
      EXPECT_EQ(emb, "no") << line;
      foundStandard.insert(name);
    }
  }
  EXPECT_EQ(foundStandard, standard) << out;
  EXPECT_EQ(foundEmbedded, embedded) << out;
  EXPECT_GE(embedded.size(), 4u);  // Liberation's faces and a CJK face at least
}

TEST_F(PDFUnicode, PopplerAndMuPDFDrawEveryRun) {
  std::string out;
  ASSERT_EQ(
      Read("pdftoppm -r 96 -png -singlefile " + ShellQuote(Path) + " " + ShellQuote(OutDir + "/poppler"),
           out),
      0)
      << out;
  ASSERT_EQ(Read("mutool draw -r 96 -o " + ShellQuote(OutDir + "/mupdf.png") + " " + ShellQuote(Path), out),
            0)
      << out;
  std::istringstream messages(out);
  for (std::string line; std::getline(messages, line);)
    if (line.rfind("page ", 0) != 0 && line.find("ICC support is not available") == std::string::npos)
      ADD_FAILURE() << "mutool: " << line;
  for (const char* reader : {"poppler", "mupdf"}) {
    const TPicture page = ReadPicture(OutDir + "/" + reader + ".png", OutDir);
    EXPECT_EQ(page.Width, 794) << reader;
    for (const test::TExpectedRun& r : *Runs) {
      // Ink over a good share of the run's box: each character drawn, none a missing glyph's box.
      const double area = (r.Box.Right - r.Box.Left) * (r.Box.Bottom - r.Box.Top) * (96 / 25.4) * (96 / 25.4);
      const int ink = page.InkIn(r.Box);
      EXPECT_GT(ink, area / 25) << reader << ": " << r.Text;
    }
  }
}

}  // namespace
}  // namespace velto
