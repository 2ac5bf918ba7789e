// The report in many scripts read back glyph by glyph: every run's pixels, as poppler and MuPDF
// render our PDF and as Pillow decodes our page pictures, are compared with the same text rendered
// by FreeType through Pillow in the face fontconfig's own tools name for the run's font, at the
// same size. A wrong glyph, the missing glyph's box or a glyph out of its place scores low in its
// cell; the right glyph scores high whatever the renderer's antialiasing.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/png_filter.h"
#include "formats/pdf/pdf_filter.h"
#include "interop/placement.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

std::string Hex(TColor C) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X%02X%02X", C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
  return s;
}

// The lowest score a glyph may have. In our page pictures the canvas and Pillow's FreeType draw
// alike: a right glyph scores at least 0.98 (0.988 after JPEG's blur), while the glyph after it in
// the face scores at most 0.75 (a CJK face's next glyph is often a regional form of the same
// ideograph, which no picture can tell apart). A PDF reader draws with its own rasteriser, and a
// standard font in its stand-in face: a right glyph scores at least 0.72 there, and in each run
// drawn with the glyphs after the right ones, some glyph scores below 0.5.
constexpr double PictureThreshold = 0.9;
constexpr double PDFThreshold = 0.62;

// The check of Picture (at Dpi) against the runs of Page; Size "muldiv" when the em is whole screen
// pixels, "exact" when the renderer sets the points as they are. Returns one line a failing run.
std::vector<std::string> FailingRuns(const TTempDir& Dir, const std::string& Picture, int Dpi,
                                     const char* Size, bool Slant, double Threshold,
                                     const test::TPage& Page) {
  std::ostringstream job;
  job << "picture " << Picture << "\ndpi " << Dpi << "\nsize " << Size << "\nslant " << (Slant ? 1 : 0)
      << "\nthreshold " << Threshold << "\n";
  for (std::size_t i = 0; i < Page.size(); ++i) {
    const test::TRun& r = Page[i];
    const char align = r.Alignment == taRightJustify ? 'r' : r.Alignment == taCenter ? 'c' : 'l';
    job << "run\t" << i << "\t" << r.Text << "\t" << r.Font.Name << "\t" << r.Font.Bold() << "\t"
        << r.Font.Italic() << "\t" << r.Font.Size << "\t" << r.X << "\t" << r.Y << "\t" << align << "\t"
        << Hex(r.Font.Color) << "\t" << Hex(r.Background) << "\n";
  }
  const std::string jobFile = Dir.File("glyphs.job");
  test::WriteFile(jobFile, job.str());
  // Pillow's FreeType hints TrueType outlines with the classic interpreter, as a screen canvas.
  const std::string command = "FREETYPE_PROPERTIES=truetype:interpreter-version=35 /usr/bin/python3 " +
                              ShellQuote(VELTO_TEST_SOURCE_DIR "/glyph_readback.py") + " " +
                              ShellQuote(jobFile) + " 2>&1";
  std::string report;
  EXPECT_EQ(RunCommand(command, &report), 0) << report;
  std::vector<std::string> failing;
  std::size_t checked = 0;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("run ", 0) != 0) continue;
    ++checked;
    std::istringstream fields(line);
    std::string word, index, verdict;
    fields >> word >> index >> verdict;
    if (verdict != "pass") failing.push_back("\"" + Page[std::stoul(index)].Text + "\": " + line);
  }
  EXPECT_EQ(checked, Page.size()) << report;
  return failing;
}

std::string Lines(const std::vector<std::string>& L) {
  std::string out;
  for (const std::string& l : L) out += "  " + l + "\n";
  return out;
}

TEST(GlyphReadback, PopplerAndMuPDFDrawEveryRunsGlyphs) {
  VELTO_REQUIRE_READERS("pdftoppm", "mutool", "fc-match", "python3:PIL");
  test::TUtf8Texts utf8;
  const std::vector<test::TPage> pages = test::MultilingualReport();
  TTempDir dir;
  const std::string pdf = dir.File("multilingual.pdf");
  {
    TPDFFilter filter(pdf);
    test::RunJob(filter, pages);
  }
  // At 144 dpi every size of the report is a whole number of pixels (two a point).
  std::string out;
  ASSERT_EQ(RunCommand("pdftoppm -r 144 -png -singlefile " + ShellQuote(pdf) + " " +
                           ShellQuote(dir.File("poppler")) + " 2>&1",
                       &out),
            0)
      << out;
  ASSERT_EQ(RunCommand("mutool draw -r 144 -o " + ShellQuote(dir.File("mupdf.png")) + " " + ShellQuote(pdf) +
                           " 2>&1",
                       &out),
            0)
      << out;
  for (const char* reader : {"poppler", "mupdf"}) {
    SCOPED_TRACE(reader);
    // A face without italic is slanted for an italic run, as the writer does.
    const std::vector<std::string> failing =
        FailingRuns(dir, dir.File(std::string(reader) + ".png"), 144, "exact", true, PDFThreshold, pages[0]);
    EXPECT_TRUE(failing.empty()) << failing.size() << " runs drawn with other glyphs:\n" << Lines(failing);
  }
}

class GlyphReadbackPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(GlyphReadbackPictures, EveryRunsGlyphsAreDrawn) {
  VELTO_REQUIRE_READERS("fc-match", "python3:PIL");
  const std::string kind = GetParam();
  test::TUtf8Texts utf8;
  const std::vector<test::TPage> pages = test::MultilingualReport();
  TTempDir dir;
  TPageImageOptions& options = kind == "BMP"    ? static_cast<TPageImageOptions&>(*VeltoFilters().BMPOptions)
                               : kind == "JPEG" ? static_cast<TPageImageOptions&>(*VeltoFilters().JPEGOptions)
                                                : static_cast<TPageImageOptions&>(*VeltoFilters().PNGOptions);
  const TPixelFormat before = options.PixelFormat;
  options.PixelFormat = pf24bit;
  std::vector<std::string> files;
  if (kind == "BMP") {
    TBMPFilter writer(dir.File("page.bmp"));
    test::RunJob(writer, pages);
    files = writer.WrittenFiles();
  } else if (kind == "JPEG") {
    TJPEGFilter writer(dir.File("page.jpg"));
    test::RunJob(writer, pages);
    files = writer.WrittenFiles();
  } else {
    TPNGFilter writer(dir.File("page.png"));
    test::RunJob(writer, pages);
    files = writer.WrittenFiles();
  }
  options.PixelFormat = before;
  ASSERT_EQ(files.size(), 1u);
  // The canvas draws a fallback face as it is: upright where the face has no italic.
  const std::vector<std::string> failing =
      FailingRuns(dir, files[0], 96, "muldiv", false, PictureThreshold, pages[0]);
  EXPECT_TRUE(failing.empty()) << failing.size() << " runs drawn with other glyphs:\n" << Lines(failing);
}

INSTANTIATE_TEST_SUITE_P(Pictures, GlyphReadbackPictures, ::testing::Values("BMP", "JPEG", "PNG"));

}  // namespace
}  // namespace velto
