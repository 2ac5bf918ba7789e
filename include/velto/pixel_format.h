#pragma once

#include <cstdint>

namespace velto {

// Colour depths of a bitmap, in the class library's order.
enum TPixelFormat : std::uint8_t {
  pfDevice = 0,
  pf1bit = 1,
  pf4bit = 2,
  pf8bit = 3,
  pf15bit = 4,
  pf16bit = 5,
  pf24bit = 6,
  pf32bit = 7,
  pfCustom = 8,
};

}  // namespace velto
