/*
 * Pins the length conversions between host units, microns, pixels, twips and points, first with
 * fixed examples, then by sweeping large ranges. The sweeps compare each result with Reference,
 * which truncates the same formula worked out in double, so an integer path may not differ by even
 * one unit. Results are cut toward zero, and a round trip can therefore lose a unit.
 */
#include "platform/classlib/units.h"

#include <gtest/gtest.h>

#include <cmath>

#include <velto/exceptions.h>

namespace velto {
namespace {

TEST(Units, HostToMicrons) {
  // The factor 0.03937 inch per millimetre is slightly short, which shows in long lengths: 5000 /
  // 254 / 0.03937 * 1000 is just over 500001, not 500000.
  struct {
    double Host;
    std::int32_t Microns;
  } cases[] = {{10, 1000}, {12.5, 1250}, {2100, 210000}, {5000, 500001}, {-10, -1000}, {0, 0}};
  for (auto& c : cases) EXPECT_EQ(HostToMicrons(c.Host), c.Microns) << c.Host;
}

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
  // NaN compares false with both limits, so a check that asks only for too small or too large
  // would let it through.
  EXPECT_THROW(HostToMicrons(std::nan("")), ERangeError);
  EXPECT_THROW(HostToMicrons(INFINITY), ERangeError);
}

// The conversions as plain double expressions, the definition the integer paths must match.
double Reference(double v) { return std::trunc(v); }

TEST(Units, WholeHostLengthsMatchTheDoubleExpression) {
  for (std::int64_t x = -(1 << 21) - 3; x <= (1 << 21) + 3; ++x) {
    const double d = static_cast<double>(x);
    ASSERT_EQ(HostToMicrons(d), Reference(d / 254 / 0.03937 * 1000)) << x;
  }
  for (double d : {0.5, -0.5, 12.25, 2099.9, 4999.99, -0.0, 4194304.0, 4194305.0, -4194305.0})
    EXPECT_EQ(HostToMicrons(d), Reference(d / 254 / 0.03937 * 1000)) << d;
}

TEST(Units, PixelsMatchTheDoubleExpression) {
  for (std::int64_t p = -8000003; p <= 8000003; ++p)
    ASSERT_EQ(PixelsToMicrons(p), Reference(static_cast<double>(p) / 96 / 0.03937 * 1000)) << p;
}

// Truncation is most sensitive where the exact result is whole. Twips are a * 3937 * 1440 / 10^8 =
// a * 35433 / 625000, so that happens at multiples of 625000; the same reduction gives 12500000
// for points and 3125000 for pixels.
TEST(Units, MicronsOutMatchTheDoubleExpression) {
  auto check = [](std::int64_t a64) {
    const auto a = static_cast<std::int32_t>(a64);
    ASSERT_EQ(MicronsToTwips(a), Reference(a / 1000.0 * 0.03937 * 1440)) << a;
    ASSERT_EQ(MicronsToPoints(a), Reference(a / 1000.0 * 0.03937 * 72)) << a;
    ASSERT_EQ(MicronsToPixels(a), Reference(a / 1000.0 * 0.03937 * 96)) << a;
  };
  // The bounds are 64 bits wide so that a step past INT32_MAX ends the loop instead of
  // overflowing.
  constexpr std::int64_t lo = INT32_MIN, hi = INT32_MAX;
  for (std::int64_t a = -3000000; a <= 3000000; ++a) check(a);
  for (std::int64_t a = lo; a <= hi; a += 997) check(a);
  // The whole quotients and their neighbours, over the full range.
  for (std::int64_t d : {625000, 12500000, 3125000})
    for (std::int64_t a = lo / d * d; a <= hi; a += d)
      for (std::int64_t n = a - 1; n <= a + 1; ++n)
        if (n >= lo && n <= hi) check(n);
  check(lo);
  check(hi);
}

TEST(Units, TextExtentsAreHeldWithin32Bits) {
  EXPECT_EQ(PixelsToMicrons(std::int64_t{1} << 40), 2147483647);
}

}  // namespace
}  // namespace velto
