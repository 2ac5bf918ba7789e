// Lengths: the micrometre, the module's unit, and its conversions to and from the units of the
// engine and of the output formats.
//
// Every conversion evaluates its expression in double precision, left to right as written, with
// 0.03937 inches per millimetre (not 1/25.4), and truncates toward zero. One inch, 25400 µm, is
// therefore 1439 twips, 71 points and 95 pixels.
#pragma once

#include <cstdint>

namespace velto {

// Tenths of a millimetre to micrometres: Trunc(x / 254 / 0.03937 × 1000). Raises ERangeError when
// the result does not fit a signed 32-bit value, or when x is not a number.
std::int32_t HostToMicrons(double x);
// Pixels at 96 per inch to micrometres: Trunc(p / 96 / 0.03937 × 1000), held within 32 bits.
std::int32_t PixelsToMicrons(std::int64_t p);
// Micrometres to pixels at 96 per inch: Trunc(a / 1000 × 0.03937 × 96).
std::int32_t MicronsToPixels(std::int32_t a);
// Micrometres to twips: Trunc(a / 1000 × 0.03937 × 1440).
std::int32_t MicronsToTwips(std::int32_t a);
// Micrometres to points: Trunc(a / 1000 × 0.03937 × 72).
std::int32_t MicronsToPoints(std::int32_t a);

// The largest and smallest host lengths (tenths of a millimetre) whose conversion fits 32 bits.
double MaxHostLength();
double MinHostLength();

}  // namespace velto
