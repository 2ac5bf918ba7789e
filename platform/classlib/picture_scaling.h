// A picture's pixels scaled to the box it is drawn in, ready to blend onto a page.
//
// The filter is the triangle (bilinear) filter, widened by the scale when the picture shrinks, so
// that a picture drawn smaller averages every source pixel under each pixel drawn instead of
// picking a few of them, and one drawn larger is interpolated between its pixels. The two
// directions are scaled one after the other, each rounded to 8 bits, on colours multiplied by
// alpha (a transparent pixel lends no colour to its neighbours): the arithmetic of Pillow's
// bilinear resize, which the tests compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classlib/canvas.h"
#include "platform/classlib/picture_pixels.h"

namespace velto {

// The part Part of a picture scaled to Width x Height.
struct TScaledPixels {
  std::int32_t Width = 0;  // of the whole scaled picture
  std::int32_t Height = 0;
  TRect Part;  // the part held, within (0, 0, Width, Height)
  // Part's pixels, R, G, B and alpha each, the colours multiplied by alpha, rows from the top.
  std::vector<std::uint8_t> Rgba;
  std::int64_t Bytes() const { return static_cast<std::int64_t>(Rgba.size()); }
};

// Source scaled to Width x Height, of which only Part (clipped to the whole) is worked out: a
// picture reaching far beyond the page costs only what is drawn. Nothing is held for a size or a
// part that is empty.
TScaledPixels ScalePixels(const TPicturePixels& Source, std::int32_t Width, std::int32_t Height,
                          const TRect& Part);

}  // namespace velto
