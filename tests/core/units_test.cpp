/*
 * Pins the conversions from host units and pixels into micrometres and from there to twips, points
 * and pixels, with their truncation and their 32-bit limits.
 */
#include "core/units.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/classlib/exceptions.h"

namespace velto {
namespace {

TEST(Units, HostToMicrons) {
  struct {
    double Host;
    std::int32_t Microns;
  } cases[] = {{10, 1000}, {12.5, 1250}, {2100, 210000}, {5000, 500001}, {-10, -1000}, {0, 0}};
  for (auto& c : cases) EXPECT_EQ(HostToMicrons(c.Host), c.Microns) << c.Host;
}

// An inch is 96 pixels, so 13 pixels give 13 * 25400 / 96 = 3439.58, cut to 3439; multiplying by a
// ready-made 264 would give 3432.
TEST(Units, PixelsToMicrons) {
  EXPECT_EQ(PixelsToMicrons(1), 264);
  EXPECT_EQ(PixelsToMicrons(13), 3439);
  EXPECT_EQ(PixelsToMicrons(96), 25400);
}

TEST(Units, OutOfMicrons) {
  struct {
    std::int32_t Microns, Twips, Points, Pixels;
  } cases[] = {
      {25400, 1439, 71, 95},       // one inch
      {1000, 56, 2, 3},            //
      {210000, 11905, 595, 793},   // A4 width
      {-1000, -56, -2, -3},        // truncation toward zero
  };
  for (auto& c : cases) {
    EXPECT_EQ(MicronsToTwips(c.Microns), c.Twips) << c.Microns;
    EXPECT_EQ(MicronsToPoints(c.Microns), c.Points) << c.Microns;
    EXPECT_EQ(MicronsToPixels(c.Microns), c.Pixels) << c.Microns;
  }
  // A text 13 pixels high is stored as 3439 µm and converts back to 12 pixels.
  EXPECT_EQ(MicronsToPixels(PixelsToMicrons(13)), 12);
}

TEST(Units, HostLengthsBeyond32BitsAreRefused) {
  double max = MaxHostLength();
  EXPECT_NO_THROW(HostToMicrons(max));
  EXPECT_NO_THROW(HostToMicrons(-max));
  EXPECT_THROW(HostToMicrons(max + 1), ERangeError);
  EXPECT_THROW(HostToMicrons(-max - 1), ERangeError);
  // NaN compares false with both limits, so testing only for too large or too small would let it
  // through.
  EXPECT_THROW(HostToMicrons(std::nan("")), ERangeError);
  EXPECT_THROW(HostToMicrons(INFINITY), ERangeError);
}

// Text extents are clamped to the largest 32-bit value, where host lengths throw.
TEST(Units, TextExtentsAreHeldWithin32Bits) {
  EXPECT_EQ(PixelsToMicrons(std::int64_t{1} << 40), 2147483647);
}

}  // namespace
}  // namespace velto
