// The placement report as page pictures, read back by Pillow: every run's glyphs lie whole inside
// the box the capture gave the run, its descenders included, a coloured background fills that box,
// and no run's ink strays outside its box or into another run's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::TExpectedRun;
using test::TTempDir;

constexpr double PixelsPerMm = 96 / 25.4;
constexpr double Tolerance = 1.5 * PixelsPerMm;  // how near the ink must come to the box's ends

using test::TPicture;

TPicture Decode(const TTempDir& Dir, const std::string& Path) { return test::DecodePicture(Path, Dir.Path().string()); }

int Difference(TColor A, TColor B) { return test::ColourDifference(A, B); }

// A run's box in pixels (fractions kept), and its background.
struct TPixelBox {
  double Left, Top, Right, Bottom;
  // Whether pixel (X, Y), which covers [X, X + 1) x [Y, Y + 1), meets the box grown by Grow.
  bool Meets(int X, int Y, double Grow) const {
    return X + 1 > Left - Grow && X < Right + Grow && Y + 1 > Top - Grow && Y < Bottom + Grow;
  }
  // Whether pixel (X, Y) lies wholly inside the box shrunk by Shrink.
  bool Holds(int X, int Y, double Shrink) const {
    return X >= Left + Shrink && X + 1 <= Right - Shrink && Y >= Top + Shrink && Y + 1 <= Bottom - Shrink;
  }
};

TPixelBox PixelBox(const test::TBox& B) {
  return {B.Left * PixelsPerMm, B.Top * PixelsPerMm, B.Right * PixelsPerMm, B.Bottom * PixelsPerMm};
}

bool BoxesOverlap(const TPixelBox& A, const TPixelBox& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

struct TRunResult {
  bool Whole = false;    // ink from near one end of its box to near the other, descenders there
  bool InPlace = false;  // and none of it outside its box or in another run's
  std::vector<std::string> Faults;
};

// Checks every run of the placement report in Picture. Threshold: how far a channel must differ
// from the background for a pixel to count as ink.
std::vector<TRunResult> CheckRuns(const TPicture& Picture, const std::vector<TExpectedRun>& Runs,
                                  const std::vector<test::TRun>& Drawn, int Threshold) {
  std::vector<TPixelBox> boxes;
  for (const TExpectedRun& r : Runs) boxes.push_back(PixelBox(r.Box));
  std::vector<TRunResult> results(Runs.size());
  for (std::size_t r = 0; r < Runs.size(); ++r) {
    const TPixelBox& box = boxes[r];
    const TColor background = Drawn[r].Background;
    TRunResult& result = results[r];
    auto fault = [&](const std::string& What) {
      result.Faults.push_back("\"" + Runs[r].Text + "\": " + What);
    };
    // Ink of another run, or its background, may lie within a pixel of that run's box.
    auto others = [&](int X, int Y, bool Overlapping) {
      for (std::size_t o = 0; o < Runs.size(); ++o)
        if (o != r && BoxesOverlap(box, boxes[o]) == Overlapping && boxes[o].Meets(X, Y, 1)) return true;
      return false;
    };
    int first = Picture.Width, last = -1, lowest = -1, outside = 0;
    char where[96] = "";
    const int x0 = static_cast<int>(std::floor(box.Left - Tolerance)),
              x1 = static_cast<int>(std::ceil(box.Right + Tolerance));
    const int y0 = static_cast<int>(std::floor(box.Top - Tolerance)),
              y1 = static_cast<int>(std::ceil(box.Bottom + Tolerance));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (x < 0 || y < 0 || x >= Picture.Width || y >= Picture.Height) continue;
        const bool near = box.Meets(x, y, 1);
        const TColor c = Picture.Pixel(x, y);
        // Near its box a pixel of the run stands out from the run's background, further away from
        // the white page.
        if (Difference(c, near ? background : clWhite) <= Threshold) continue;
        // Pixels next to the box of a run this one does not overlap may be that run's: they count
        // for neither.
        if (others(x, y, false)) continue;
        if (!near) {
          if (others(x, y, true)) continue;
          if (outside++ == 0) std::snprintf(where, sizeof where, " (the first at %d,%d)", x, y);
          continue;
        }
        first = std::min(first, x), last = std::max(last, x), lowest = std::max(lowest, y);
      }
    if (last < 0) {
      fault("no ink in its box");
    } else {
      result.Whole = true;
      char s[160];
      if (first - box.Left > Tolerance || box.Right - (last + 1) > Tolerance) {
        std::snprintf(s, sizeof s, "ink from x %d to %d, box from %.1f to %.1f", first, last + 1, box.Left,
                      box.Right);
        fault(s);
        result.Whole = false;
      }
      if (Runs[r].Text.find_first_of("gjpqy") != std::string::npos &&
          lowest + 1 <= box.Bottom - (box.Bottom - box.Top) / 6) {
        std::snprintf(s, sizeof s, "no descenders: lowest ink row %d, box from %.1f to %.1f", lowest, box.Top,
                      box.Bottom);
        fault(s);
        result.Whole = false;
      }
    }
    if (outside > 0) fault(std::to_string(outside) + " ink pixels outside its box" + where);
    if (background != clWhite) {
      // Every row and column inside the box holds background, and most of the box is background.
      int filled = 0, all = 0;
      std::vector<bool> rows(y1 - y0), columns(x1 - x0);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          if (!box.Holds(x, y, 1)) continue;
          ++all;
          if (Difference(Picture.Pixel(x, y), background) > Threshold) continue;
          ++filled, rows[y - y0] = true, columns[x - x0] = true;
        }
      bool holes = false;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          if (box.Holds(x, y, 1) && (!rows[y - y0] || !columns[x - x0])) holes = true;
      if (holes || 2 * filled < all) fault("its background does not fill its box");
    }
    result.InPlace = result.Whole && result.Faults.empty();
  }
  return results;
}

class ImagePlacement : public ::testing::TestWithParam<const char*> {};

TEST_P(ImagePlacement, EveryRunIsDrawnWholeInItsBox) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const std::string kind = GetParam();
  const auto pages = test::PlacementReport();
  const std::vector<TExpectedRun> runs = test::CapturedRuns(pages);
  ASSERT_EQ(runs.size(), pages[0].size());
  TTempDir dir;
  std::vector<std::string> files;
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf24bit;
  if (kind == "BMP") {
    TBMPFilter writer(dir.File("placement.bmp"));
    test::RunJob(writer, pages);
    files = writer.WrittenFiles();
  } else {
    TJPEGFilter writer(dir.File("placement.jpg"));
    test::RunJob(writer, pages);
    files = writer.WrittenFiles();
  }
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
  ASSERT_EQ(files.size(), 1u);
  const TPicture picture = Decode(dir, files[0]);
  ASSERT_EQ(picture.Format, kind == "BMP" ? "BMP" : "JPEG");
  ASSERT_EQ(picture.Width, 793);
  ASSERT_EQ(picture.Height, 1122);
  // Compression blurs the edges of glyphs and boxes: only a clear difference counts as ink there.
  const int threshold = kind == "BMP" ? 64 : 112;
  const auto results = CheckRuns(picture, runs, pages[0], threshold);
  int whole = 0, inPlace = 0;
  std::vector<std::string> faults;
  // Nothing is drawn away from every run.
  int stray = 0;
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x)
      if (Difference(picture.Pixel(x, y), clWhite) > threshold &&
          std::none_of(runs.begin(), runs.end(),
                       [&](const TExpectedRun& r) { return PixelBox(r.Box).Meets(x, y, 1); }))
        ++stray;
  if (stray > 0) faults.push_back(std::to_string(stray) + " ink pixels away from every run");
  for (const TRunResult& r : results) {
    whole += r.Whole, inPlace += r.InPlace;
    faults.insert(faults.end(), r.Faults.begin(), r.Faults.end());
  }
  std::cout << kind << ": " << whole << " of " << runs.size() << " runs whole, " << inPlace << " in place\n";
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

// Each run on a page of its own: nothing it draws, glyphs or background, lies in the box of a run
// that it does not overlap in the report. JPEG pages compress the same pictures.
TEST(ImagePlacement, NoRunDrawsIntoTheBoxOfAnother) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const auto report = test::PlacementReport();
  const std::vector<TExpectedRun> runs = test::CapturedRuns(report);
  std::vector<test::TPage> alone;
  for (const test::TRun& r : report[0]) alone.push_back({r});
  TTempDir dir;
  VeltoFilters().BMPOptions->PixelFormat = pf24bit;
  TBMPFilter writer(dir.File("alone.bmp"));
  test::RunJob(writer, alone);
  VeltoFilters().BMPOptions->PixelFormat = pf8bit;
  ASSERT_EQ(writer.WrittenFiles().size(), runs.size());
  std::vector<TPixelBox> boxes;
  for (const TExpectedRun& r : runs) boxes.push_back(PixelBox(r.Box));
  for (std::size_t a = 0; a < runs.size(); ++a) {
    const TPicture picture = Decode(dir, writer.WrittenFiles()[a]);
    ASSERT_EQ(picture.Format, "BMP");
    for (std::size_t b = 0; b < runs.size(); ++b) {
      if (b == a || BoxesOverlap(boxes[a], boxes[b])) continue;
      int inked = 0;
      for (int y = std::max(0, static_cast<int>(boxes[b].Top));
           y < std::min(picture.Height, static_cast<int>(std::ceil(boxes[b].Bottom))); ++y)
        for (int x = std::max(0, static_cast<int>(boxes[b].Left));
             x < std::min(picture.Width, static_cast<int>(std::ceil(boxes[b].Right))); ++x)
          inked += boxes[b].Holds(x, y, 0) && Difference(picture.Pixel(x, y), clWhite) > 64;
      EXPECT_EQ(inked, 0) << "\"" << runs[a].Text << "\" draws into the box of \"" << runs[b].Text << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImagePlacement, ::testing::Values("BMP", "JPEG"));

}  // namespace
}  // namespace velto
