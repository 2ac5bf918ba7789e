#include "platform/classlib/units.h"

#include <cmath>
#include <limits>
#include <string>

#include <velto/exceptions.h>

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
}  // namespace

namespace units_detail {

std::int32_t HostToMicronsByDouble(double x) { return Trunc32(x / 254 / InchesPerMillimetre * 1000, "A length"); }

std::int32_t PixelsToMicronsByDouble(std::int64_t p) {
  // A text extent beyond the 32-bit range (a run kilometres long) is held at the range's end.
  double v = std::trunc(static_cast<double>(p) / 96 / InchesPerMillimetre * 1000);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The results below always fit: converting out of micrometres makes values smaller.
std::int32_t MicronsToPixelsByDouble(std::int32_t a) {
  return static_cast<std::int32_t>(std::trunc(a / 1000.0 * InchesPerMillimetre * 96));
}

std::int32_t MicronsToTwipsByDouble(std::int32_t a) {
  return static_cast<std::int32_t>(std::trunc(a / 1000.0 * InchesPerMillimetre * 1440));
}

std::int32_t MicronsToPointsByDouble(std::int32_t a) {
  return static_cast<std::int32_t>(std::trunc(a / 1000.0 * InchesPerMillimetre * 72));
}

}  // namespace units_detail

double MaxHostLength() {
  // The largest x with Trunc(x / 254 / 0.03937 × 1000) ≤ 2^31 − 1, found from below.
  double x = std::floor(2147483647.0 / 1000 * InchesPerMillimetre * 254);
  while (std::trunc((x + 1) / 254 / InchesPerMillimetre * 1000) <= 2147483647.0) x += 1;
  while (std::trunc(x / 254 / InchesPerMillimetre * 1000) > 2147483647.0) x -= 1;
  return x;
}

double MinHostLength() { return -MaxHostLength(); }

}  // namespace velto
