#include "core/units.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/classlib/exceptions.h"

namespace velto {

namespace {
constexpr double InchesPerMillimetre = 0.03937;

// Truncates toward zero into 32 bits; raises ERangeError for values outside it.
std::int32_t Trunc32(double v, const char* What) {
  double t = std::trunc(v);
  if (!(t >= std::numeric_limits<std::int32_t>::min() && t <= std::numeric_limits<std::int32_t>::max()))
    throw ERangeError(std::string(What) + " is outside the range of 32-bit micrometre values");
  return static_cast<std::int32_t>(t);
}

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
constexpr double HostExactLimit = 2097152;
constexpr std::int64_t PixelExactLimit = 8000000;

// V × N / D truncated toward zero into Out when the quotient is not whole.
inline bool RatioOf(std::int64_t V, std::int64_t N, std::int64_t D, std::int32_t& Out) {
  const std::int64_t n = V * N;
  if (n % D == 0) return false;
  Out = static_cast<std::int32_t>(n / D);
  return true;
}
}  // namespace

std::int32_t HostToMicrons(double x) {
  if (x >= -HostExactLimit && x <= HostExactLimit) {
    const auto whole = static_cast<std::int64_t>(x);
    std::int32_t r;
    if (static_cast<double>(whole) == x && RatioOf(whole, 50000000, 499999, r)) return r;
  }
  return Trunc32(x / 254 / InchesPerMillimetre * 1000, "A length");
}

std::int32_t PixelsToMicrons(std::int64_t p) {
  std::int32_t r;
  if (p >= -PixelExactLimit && p <= PixelExactLimit && RatioOf(p, 3125000, 11811, r)) return r;
  // A text extent beyond the 32-bit range (a run kilometres long) is held at the range's end.
  double v = std::trunc(static_cast<double>(p) / 96 / InchesPerMillimetre * 1000);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The results below always fit: converting out of micrometres makes values smaller.
std::int32_t MicronsToPixels(std::int32_t a) {
  std::int32_t r;
  if (RatioOf(a, 11811, 3125000, r)) return r;
  return static_cast<std::int32_t>(std::trunc(a / 1000.0 * InchesPerMillimetre * 96));
}

std::int32_t MicronsToTwips(std::int32_t a) {
  std::int32_t r;
  if (RatioOf(a, 35433, 625000, r)) return r;
  return static_cast<std::int32_t>(std::trunc(a / 1000.0 * InchesPerMillimetre * 1440));
}

std::int32_t MicronsToPoints(std::int32_t a) {
  std::int32_t r;
  if (RatioOf(a, 35433, 12500000, r)) return r;
  return static_cast<std::int32_t>(std::trunc(a / 1000.0 * InchesPerMillimetre * 72));
}

double MaxHostLength() {
  // The largest x with Trunc(x / 254 / 0.03937 × 1000) ≤ 2^31 − 1, found from below.
  double x = std::floor(2147483647.0 / 1000 * InchesPerMillimetre * 254);
  while (std::trunc((x + 1) / 254 / InchesPerMillimetre * 1000) <= 2147483647.0) x += 1;
  while (std::trunc(x / 254 / InchesPerMillimetre * 1000) > 2147483647.0) x -= 1;
  return x;
}

double MinHostLength() { return -MaxHostLength(); }

}  // namespace velto
