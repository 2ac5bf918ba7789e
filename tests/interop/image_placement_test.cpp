// The placement report as page pictures, read back by Pillow: every run's ink stands where the
// recording and the face's own measure put it (CheckPictureRuns), its descenders included, a
// coloured background fills the run's line, and no run's ink strays outside its room or into
// another run's.
#include <gtest/gtest.h>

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

using test::TExpectedRun;
using test::TTempDir;

using test::TPicture;

TPicture Decode(const TTempDir& Dir, const std::string& Path) { return test::DecodePicture(Path, Dir.Path().string()); }

class ImagePlacement : public ::testing::TestWithParam<const char*> {};

TEST_P(ImagePlacement, EveryRunIsDrawnWholeInItsBox) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const std::string kind = GetParam();
  const auto pages = test::PlacementReport();
  const std::vector<TExpectedRun> runs = test::ExpectedRuns(pages);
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
  test::TPictureRules rules;
  // Compression blurs the edges of glyphs and boxes: only a clear difference counts as ink there.
  if (kind != "BMP") rules.Threshold = 112, rules.Noise = 100;
  const std::vector<std::string> faults = test::CheckPictureRuns(picture, runs, pages[0], rules);
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

// Each run on a page of its own, where no neighbour hides a stray pixel: its ink and background
// are in place, and nothing it draws lies outside its room.
TEST(ImagePlacement, EveryRunAloneIsDrawnInItsPlaceAndNowhereElse) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const auto report = test::PlacementReport();
  const std::vector<TExpectedRun> runs = test::ExpectedRuns(report);
  std::vector<test::TPage> alone;
  for (const test::TRun& r : report[0]) alone.push_back({r});
  TTempDir dir;
  VeltoFilters().BMPOptions->PixelFormat = pf24bit;
  TBMPFilter writer(dir.File("alone.bmp"));
  test::RunJob(writer, alone);
  VeltoFilters().BMPOptions->PixelFormat = pf8bit;
  ASSERT_EQ(writer.WrittenFiles().size(), runs.size());
  for (std::size_t a = 0; a < runs.size(); ++a) {
    const TPicture picture = Decode(dir, writer.WrittenFiles()[a]);
    ASSERT_EQ(picture.Format, "BMP");
    const auto faults = test::CheckPictureRuns(picture, {runs[a]}, {report[0][a]}, {});
    EXPECT_TRUE(faults.empty()) << test::Describe(faults);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ImagePlacement, ::testing::Values("BMP", "JPEG"));

}  // namespace
}  // namespace velto
