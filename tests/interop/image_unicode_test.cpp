// The report in many scripts as page pictures, its texts taken as UTF-8, read back by Pillow: every
// run's ink stands where the recording and its faces' own measure put it (fallback faces for the
// characters a face lacks included), nothing lands in another run's room, and the characters
// beyond Windows-1252 are not drawn as the "?" of the 8-bit text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::TExpectedRun;
using test::TTempDir;

using test::TPicture;

TPicture Decode(const TTempDir& Dir, const std::string& Path, const std::string& Png) {
  return test::DecodePicture(Path, Dir.Path().string(), Png);
}

int Difference(TColor A, TColor B) { return test::ColourDifference(A, B); }

// A run's expected box in pixels, widened by the far edges' allowance (CheckPictureRuns).
struct TPixelBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Meets(int X, int Y) const { return X + 1 > Left && X < Right && Y + 1 > Top && Y < Bottom; }
};

TPixelBox PixelBox(const TExpectedRun& R, const test::TPictureRules& Rules) {
  constexpr double px = test::PixelsPerMm;
  const double far = Rules.Exact + Rules.FarShare * R.Width * px;
  return {R.Box.Left * px - far, R.Box.Top * px - Rules.Exact, R.Box.Right * px + far,
          std::max(R.Box.Bottom, R.Baseline + R.InkBelow) * px + Rules.Exact};
}

bool BeyondCp1252(const std::string& Utf8) {
  for (std::size_t i = 0; i < Utf8.size();)
    if (UnicodeToCp1252(NextCodePoint(Utf8, i)) < 0) return true;
  return false;
}

std::vector<test::TPage> QuestionMarkForm(std::vector<test::TPage> Pages) {
  for (test::TPage& page : Pages)
    for (test::TRun& run : page) {
      run.Text = Cp1252ToUtf8(SplitText(run.Text, TTextEncoding::Utf8).Cp1252);
    }
  return Pages;
}

std::vector<std::string> WritePages(const std::string& Kind, const TTempDir& Dir, const std::string& Stem,
                                    const std::vector<test::TPage>& Pages) {
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf24bit;
  std::vector<std::string> files;
  if (Kind == "BMP") {
    TBMPFilter writer(Dir.File(Stem + ".bmp"));
    test::RunJob(writer, Pages);
    files = writer.WrittenFiles();
  } else {
    TJPEGFilter writer(Dir.File(Stem + ".jpg"));
    test::RunJob(writer, Pages);
    files = writer.WrittenFiles();
  }
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
  return files;
}

class ImageUnicode : public ::testing::TestWithParam<const char*> {};

TEST_P(ImageUnicode, EveryRunIsDrawnWithItsOwnGlyphsInItsBox) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const std::string kind = GetParam();
  test::TUtf8Texts utf8;
  const auto pages = test::MultilingualReport();
  const std::vector<TExpectedRun> runs = test::ExpectedRuns(pages);
  ASSERT_EQ(runs.size(), pages[0].size());
  TTempDir dir, markedDir;  // the page files of both jobs are named IMG0001
  const std::vector<std::string> files = WritePages(kind, dir, "multilingual", pages);
  const std::vector<std::string> marked = WritePages(kind, markedDir, "marked", QuestionMarkForm(pages));
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(marked.size(), 1u);
  const std::string png =
      (std::filesystem::temp_directory_path() / ("velto-image-unicode-" + kind + ".png")).string();
  std::cout << "page picture: " << png << "\n";
  const TPicture picture = Decode(dir, files[0], png);
  const TPicture question = Decode(dir, marked[0], dir.File("marked.png"));
  ASSERT_EQ(picture.Format, kind == "BMP" ? "BMP" : "JPEG");
  ASSERT_EQ(picture.Width, 793);
  ASSERT_EQ(picture.Height, 1122);
  ASSERT_EQ(question.Width, 793);
  test::TPictureRules rules;
  // Compression blurs the edges of glyphs and boxes: only a clear difference counts as ink there.
  if (kind != "BMP") rules.Threshold = 112, rules.Noise = 100;
  // Every run where the recording and its faces' measure put it, fallback faces included.
  const std::vector<std::string> faults = test::CheckPictureRuns(picture, runs, pages[0], rules);
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);

  // Not the "?" of the 8-bit text: a good part of each wide run's ink differs from that rendering,
  // and a run of Windows-1252 is drawn as the 8-bit text is. (Which glyphs they are, the glyph
  // read-back test compares with FreeType's rendering.)
  std::vector<TPixelBox> boxes;
  for (const TExpectedRun& r : runs) boxes.push_back(PixelBox(r, rules));
  auto nearAnyOther = [&](std::size_t R, int X, int Y) {
    for (std::size_t o = 0; o < runs.size(); ++o)
      if (o != R && boxes[o].Meets(X, Y)) return true;
    return false;
  };
  int wide = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(runs[r].Text);
    const TPixelBox& box = boxes[r];
    int ink = 0, changed = 0;
    for (int y = static_cast<int>(box.Top); y < box.Bottom; ++y)
      for (int x = static_cast<int>(box.Left); x < box.Right; ++x) {
        if (nearAnyOther(r, x, y)) continue;
        ink += Difference(picture.Pixel(x, y), pages[0][r].Background) > rules.Threshold;
        changed += Difference(picture.Pixel(x, y), question.Pixel(x, y)) > rules.Threshold;
      }
    if (!BeyondCp1252(runs[r].Text)) {
      if (kind == "BMP") {
        EXPECT_EQ(changed, 0);
      }
      continue;
    }
    ++wide;
    EXPECT_GT(changed, ink / 10) << "of " << ink << " ink pixels, " << changed
                                 << " differ from the \"?\" form";
  }
  EXPECT_GE(wide, 20);
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImageUnicode, ::testing::Values("BMP", "JPEG"));

// Each run on a page of its own, where no neighbour hides a stray pixel: in its place, and
// nothing it draws, glyphs or background, lies outside its room.
TEST(ImageUnicode, NoRunDrawsOutsideItsBox) {
  VELTO_REQUIRE_READERS("python3:PIL");
  test::TUtf8Texts utf8;
  const auto report = test::MultilingualReport();
  const std::vector<TExpectedRun> runs = test::ExpectedRuns(report);
  std::vector<test::TPage> alone;
  for (const test::TRun& r : report[0]) alone.push_back({r});
  TTempDir dir;
  const std::vector<std::string> files = WritePages("BMP", dir, "alone", alone);
  ASSERT_EQ(files.size(), runs.size());
  for (std::size_t a = 0; a < runs.size(); ++a) {
    const TPicture picture = Decode(dir, files[a], dir.File("alone.png"));
    const auto faults = test::CheckPictureRuns(picture, {runs[a]}, {report[0][a]}, {});
    EXPECT_TRUE(faults.empty()) << test::Describe(faults);
  }
}

}  // namespace
}  // namespace velto
