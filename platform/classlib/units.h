// Lengths: the micrometre, the module's unit, and its conversions to and from the units of the
// engine and of the output formats.
//
// Every conversion evaluates its expression in double precision, left to right as written, with
// 0.03937 inches per millimetre (not 1/25.4), and truncates toward zero. One inch, 25400 µm, is
// therefore 1439 twips, 71 points and 95 pixels.
#pragma once

#include <cstdint>

namespace velto {

namespace units_detail {
// Whole-number lengths convert without floating point. Each conversion is a multiplication by a
// ratio N / D in lowest terms (0.03937 = 3937 / 100000). Unless the exact quotient is a whole
// number, it lies at least 1 / D away from one, while the three roundings of the double expression
// and the rounding of 0.03937 move it less than 1e-6 in the ranges below: both truncate to the same
// number. Exact quotients are left to the double expression, which may land just below them.
//   host tenths of a mm to µm: 50000000 / 499999, |x| <= 2^21 (result below 2.1e8, error < 1e-7)
//   pixels to µm:              3125000 / 11811,   |p| <= 8e6  (result below 2.2e9, error < 1e-6)
//   µm to twips:               35433 / 625000     (any 32-bit value: result below 1.3e8)
//   µm to points:              35433 / 12500000
//   µm to pixels:              11811 / 3125000
inline constexpr double HostExactLimit = 2097152;
inline constexpr std::int64_t PixelExactLimit = 8000000;

// V × N / D truncated toward zero into Out when the quotient is not whole.
inline bool RatioOf(std::int64_t V, std::int64_t N, std::int64_t D, std::int32_t& Out) {
  const std::int64_t n = V * N;
  if (n % D == 0) return false;
  Out = static_cast<std::int32_t>(n / D);
  return true;
}

// The conversions by their double expressions.
std::int32_t HostToMicronsByDouble(double x);
std::int32_t PixelsToMicronsByDouble(std::int64_t p);
std::int32_t MicronsToPixelsByDouble(std::int32_t a);
std::int32_t MicronsToTwipsByDouble(std::int32_t a);
std::int32_t MicronsToPointsByDouble(std::int32_t a);
}  // namespace units_detail

// Tenths of a millimetre to micrometres: Trunc(x / 254 / 0.03937 × 1000). Raises ERangeError when
// the result does not fit a signed 32-bit value, or when x is not a number.
inline std::int32_t HostToMicrons(double x) {
  using namespace units_detail;
  if (x >= -HostExactLimit && x <= HostExactLimit) {
    const auto whole = static_cast<std::int64_t>(x);
    std::int32_t r;
    if (static_cast<double>(whole) == x && RatioOf(whole, 50000000, 499999, r)) return r;
  }
  return HostToMicronsByDouble(x);
}
// Pixels at 96 per inch to micrometres: Trunc(p / 96 / 0.03937 × 1000), held within 32 bits.
inline std::int32_t PixelsToMicrons(std::int64_t p) {
  using namespace units_detail;
  std::int32_t r;
  if (p >= -PixelExactLimit && p <= PixelExactLimit && RatioOf(p, 3125000, 11811, r)) return r;
  return PixelsToMicronsByDouble(p);
}
// Micrometres to pixels at 96 per inch: Trunc(a / 1000 × 0.03937 × 96).
inline std::int32_t MicronsToPixels(std::int32_t a) {
  std::int32_t r;
  return units_detail::RatioOf(a, 11811, 3125000, r) ? r : units_detail::MicronsToPixelsByDouble(a);
}
// Micrometres to twips: Trunc(a / 1000 × 0.03937 × 1440).
inline std::int32_t MicronsToTwips(std::int32_t a) {
  std::int32_t r;
  return units_detail::RatioOf(a, 35433, 625000, r) ? r : units_detail::MicronsToTwipsByDouble(a);
}
// Micrometres to points: Trunc(a / 1000 × 0.03937 × 72).
inline std::int32_t MicronsToPoints(std::int32_t a) {
  std::int32_t r;
  return units_detail::RatioOf(a, 35433, 12500000, r) ? r : units_detail::MicronsToPointsByDouble(a);
}

// The largest and smallest host lengths (tenths of a millimetre) whose conversion fits 32 bits.
double MaxHostLength();
double MinHostLength();

}  // namespace velto
