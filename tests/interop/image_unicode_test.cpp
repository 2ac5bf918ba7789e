// The report in many scripts as page pictures, its texts taken as UTF-8, read back by Pillow: every
// run's glyphs lie in its box and fill it from end to end, nothing lands in another run's box, and
// the characters beyond Windows-1252 are drawn with their own glyphs: not as the "?" of the 8-bit
// text, and the ideographs not as the hollow box of a missing glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "platform/classlib/bitmap.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/font_metrics.h"
#include "platform/classlib/units.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::TExpectedRun;
using test::TTempDir;

using test::TPicture;

TPicture Decode(const TTempDir& Dir, const std::string& Path, const std::string& Png) {
  return test::DecodePicture(Path, Dir.Path().string(), Png);
}

int Difference(TColor A, TColor B) { return test::ColourDifference(A, B); }

// A run's box in whole pixels as the writer draws it (RunRect): from px(TextLeft) and px(Top), as
// wide and as high as measured; Right and Bottom outside it.
struct TPixelBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Meets(int X, int Y, int Grow) const {
    return X >= Left - Grow && X < Right + Grow && Y >= Top - Grow && Y < Bottom + Grow;
  }
};

std::int32_t Microns(double Mm) { return static_cast<std::int32_t>(std::lround(Mm * 1000)); }

TPixelBox PixelBox(const test::TBox& B) {
  TPixelBox p{MicronsToPixels(Microns(B.Left)), MicronsToPixels(Microns(B.Top)), 0, 0};
  // The measured size was whole pixels: its micrometres give them back, rounded up.
  auto pixels = [](std::int32_t Um) {
    std::int32_t n = MicronsToPixels(Um);
    while (PixelsToMicrons(n) < Um) ++n;
    return n;
  };
  p.Right = p.Left + pixels(Microns(B.Right) - Microns(B.Left));
  p.Bottom = p.Top + pixels(Microns(B.Bottom) - Microns(B.Top));
  return p;
}

bool BoxesOverlap(const TPixelBox& A, const TPixelBox& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

const TFontMetrics& MetricsOf(const test::TRun& Run) {
  return GetFontMetrics(Run.Font.Name, Run.Font.Size, Run.Font.Bold(), Run.Font.Italic());
}

bool IsIdeograph(char32_t C) { return (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0x3400 && C <= 0x4DBF); }

// A character of a wide run and the cell it is drawn in: from its pen position, its advance wide,
// the face's height high.
struct TCell {
  char32_t CodePoint = 0;
  TPixelBox Box;
};

// The cells of Run's characters beyond Windows-1252, at the pen positions the measure gives.
std::vector<TCell> CellsBeyondCp1252(const test::TRun& Run, const TPixelBox& Box) {
  const TFontMetrics& m = MetricsOf(Run);
  std::vector<TCell> cells;
  for (std::size_t i = 0; i < Run.Text.size();) {
    const std::size_t start = i;
    const char32_t c = NextCodePoint(Run.Text, i);
    if (UnicodeToCp1252(c) >= 0) continue;
    const int pen = static_cast<int>(TextWidthUtf8(m, std::string_view(Run.Text).substr(0, start)));
    cells.push_back(
        {c, {Box.Left + pen, Box.Top, Box.Left + pen + GlyphOf(m, c).Advance, Box.Top + m.Height()}});
  }
  return cells;
}

// The missing glyph of Run's face in its colour on its background, into a picture Width x Height.
void DrawMissingGlyph(TBitmap& b, const test::TRun& Run, int Width, int Height) {
  b.SetSize(Width, Height);
  b.SetPixelFormat(pf24bit);
  b.FillRect(TRect{0, 0, Width, Height}, TRect{0, 0, Width, Height}, Run.Background);
  b.Canvas.Font = Run.Font;
  b.Canvas.Brush.Style = TBrushStyle::bsClear;
  // No face has a glyph for the last code point: it is drawn with the face's missing glyph.
  b.Canvas.DrawTextUtf8("\U0010FFFF", TRect{1, 0, Width, Height}, DT_SINGLELINE | DT_NOPREFIX);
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
  const std::vector<TExpectedRun> runs = test::CapturedRuns(pages);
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
  // Compression blurs the edges of glyphs and boxes: only a clear difference counts as ink there.
  const int threshold = kind == "BMP" ? 64 : 112;
  constexpr int Reach = 6;  // pixels: how near the ink must come to each end of its box

  std::vector<TPixelBox> boxes;
  for (const TExpectedRun& r : runs) boxes.push_back(PixelBox(r.Box));
  // Pixels next to the box of a run that this one does not overlap may be that run's: they count
  // for neither. Runs whose boxes overlap in the report share their pixels.
  auto nearAnother = [&](std::size_t R, int X, int Y) {
    for (std::size_t o = 0; o < runs.size(); ++o)
      if (o != R && !BoxesOverlap(boxes[R], boxes[o]) && boxes[o].Meets(X, Y, 1)) return true;
    return false;
  };
  auto nearAnyOther = [&](std::size_t R, int X, int Y) {
    for (std::size_t o = 0; o < runs.size(); ++o)
      if (o != R && boxes[o].Meets(X, Y, 1)) return true;
    return false;
  };
  int wide = 0, ideographs = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(runs[r].Text);
    const test::TRun& run = pages[0][r];
    const TPixelBox& box = boxes[r];
    int first = picture.Width, last = -1, ink = 0, changed = 0;
    for (int y = box.Top - 1; y < box.Bottom + 1; ++y)
      for (int x = box.Left - 1; x < box.Right + 1; ++x) {
        if (nearAnother(r, x, y)) continue;
        const bool inked = Difference(picture.Pixel(x, y), run.Background) > threshold;
        if (inked) first = std::min(first, x), last = std::max(last, x), ++ink;
        changed +=
            !nearAnyOther(r, x, y) && Difference(picture.Pixel(x, y), question.Pixel(x, y)) > threshold;
      }
    if (ink == 0) {
      ADD_FAILURE() << "no ink in its box";
      continue;
    }
    EXPECT_LE(first - box.Left, Reach) << "ink from x " << first << ", box from " << box.Left;
    EXPECT_LE(box.Right - (last + 1), Reach) << "ink to x " << last + 1 << ", box to " << box.Right;
    // Ink just outside the box, where no other run lies.
    int outside = 0;
    for (int y = box.Top - Reach; y < box.Bottom + Reach; ++y)
      for (int x = box.Left - Reach; x < box.Right + Reach; ++x)
        outside += !box.Meets(x, y, 1) && !nearAnyOther(r, x, y) &&
                   Difference(picture.Pixel(x, y), clWhite) > threshold;
    EXPECT_EQ(outside, 0) << "ink pixels around its box";

    const std::vector<TCell> cells = CellsBeyondCp1252(run, box);
    if (cells.empty()) {
      // A run of Windows-1252 is drawn as the 8-bit text is.
      if (kind == "BMP") {
        EXPECT_EQ(changed, 0);
      }
      continue;
    }
    ++wide;
    // Not the "?" of the 8-bit text: a good part of the run's ink differs from that rendering.
    EXPECT_GT(changed, ink / 10) << "of " << ink << " ink pixels, " << changed
                                 << " differ from the \"?\" form";
    for (const TCell& cell : cells) {
      if (!IsIdeograph(cell.CodePoint)) continue;
      ++ideographs;
      SCOPED_TRACE(static_cast<unsigned>(cell.CodePoint));
      // The face's missing glyph (a hollow box, or nothing) drawn where the ideograph is: the
      // ideograph must not look like it, and its strokes must ink the em square as densely as
      // ideographs do (the sparsest here, 广, inks a sixth of it).
      const TFontMetrics& m = MetricsOf(run);
      const int em = m.PixelSize;
      const int top = cell.Box.Top + m.Ascent - em * 7 / 8, bottom = top + em;  // the em square
      TBitmap missing;
      DrawMissingGlyph(missing, run, cell.Box.Right - cell.Box.Left + 2, m.Height());
      int inked = 0, unlike = 0, missingInk = 0, all = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = cell.Box.Left - 1; x < cell.Box.Right + 1; ++x) {
          const TColor c = picture.Pixel(x, y), n = missing.Pixel(x - cell.Box.Left + 1, y - cell.Box.Top);
          if (x >= cell.Box.Left && x < cell.Box.Right) {
            ++all;
            inked += Difference(c, run.Background) > threshold;
            missingInk += Difference(n, run.Background) > threshold;
          }
          unlike += Difference(c, n) > threshold;
        }
      EXPECT_GE(2 * unlike, inked) << "of " << inked << " ink pixels, " << unlike
                                   << " differ from the missing glyph (" << missingInk << " ink pixels)";
      EXPECT_GE(10 * inked, all) << inked << " of " << all << " pixels of the em square inked";
    }
  }
  std::cout << kind << ": " << wide << " runs beyond Windows-1252, " << ideographs << " ideographs\n";
  EXPECT_GE(wide, 20);
  EXPECT_GT(ideographs, 10);
  // Nothing is drawn away from every run.
  int stray = 0;
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x)
      if (Difference(picture.Pixel(x, y), clWhite) > threshold &&
          std::none_of(boxes.begin(), boxes.end(), [&](const TPixelBox& b) { return b.Meets(x, y, Reach); }))
        ++stray;
  EXPECT_EQ(stray, 0) << "ink pixels away from every run";
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImageUnicode, ::testing::Values("BMP", "JPEG"));

// Each run on a page of its own: nothing it draws, glyphs or background, lies outside its box or
// in the box of a run that it does not overlap in the report.
TEST(ImageUnicode, NoRunDrawsOutsideItsBox) {
  VELTO_REQUIRE_READERS("python3:PIL");
  test::TUtf8Texts utf8;
  const auto report = test::MultilingualReport();
  const std::vector<TExpectedRun> runs = test::CapturedRuns(report);
  std::vector<test::TPage> alone;
  for (const test::TRun& r : report[0]) alone.push_back({r});
  TTempDir dir;
  const std::vector<std::string> files = WritePages("BMP", dir, "alone", alone);
  ASSERT_EQ(files.size(), runs.size());
  std::vector<TPixelBox> boxes;
  for (const TExpectedRun& r : runs) boxes.push_back(PixelBox(r.Box));
  for (std::size_t a = 0; a < runs.size(); ++a) {
    SCOPED_TRACE(runs[a].Text);
    const TPicture picture = Decode(dir, files[a], dir.File("alone.png"));
    int outside = 0;
    std::vector<int> intoOthers(runs.size());
    for (int y = 0; y < picture.Height; ++y)
      for (int x = 0; x < picture.Width; ++x) {
        if (Difference(picture.Pixel(x, y), clWhite) <= 64) continue;
        outside += !boxes[a].Meets(x, y, 1);
        for (std::size_t b = 0; b < runs.size(); ++b)
          intoOthers[b] += b != a && !BoxesOverlap(boxes[a], boxes[b]) && boxes[b].Meets(x, y, 0);
      }
    EXPECT_EQ(outside, 0) << "ink pixels outside its box";
    for (std::size_t b = 0; b < runs.size(); ++b)
      EXPECT_EQ(intoOthers[b], 0) << "draws into the box of \"" << runs[b].Text << "\"";
  }
}

}  // namespace
}  // namespace velto
