// Pictures read back through Pillow, for the interop tests that look at pixels: a page image of
// ours, or a page a reader rendered as PNG.
#pragma once

#include <string>

#include <velto/graphics.h>

namespace velto::test {

// A picture as RGB bytes, rows top-down, and the format Pillow found it in.
struct TPicture {
  std::string Format;
  int Width = 0, Height = 0;
  std::string RGB;
  // The colour of pixel (X, Y); white outside the picture.
  TColor Pixel(int X, int Y) const;
};

// Decodes the picture file Path with Pillow, its scratch files in the folder Scratch; saves it
// as PNG at Png too, for a look, when Png is given.
TPicture DecodePicture(const std::string& Path, const std::string& Scratch, const std::string& Png = "");

// The largest difference of the two colours' red, green and blue.
int ColourDifference(TColor A, TColor B);

}  // namespace velto::test
