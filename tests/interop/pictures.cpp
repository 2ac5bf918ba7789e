/*
 * Hands a picture to a Python script using Pillow and loads back the raw RGB bytes it writes, so
 * that tests can sample and compare colours. Format and size come through the script's standard
 * output, the pixels through a file in the scratch folder. The file names there are fixed, so two
 * decodes sharing a folder must not run at once.
 */
#include "interop/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "support/test_support.h"

namespace velto::test {

namespace {
// Writes the pixels of a picture as R, G, B bytes, rows top-down, saves it as PNG when asked,
// and prints its format and size.
constexpr const char* DecodeScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
rgb = im.convert('RGB')
open(sys.argv[2], 'wb').write(rgb.tobytes())
if len(sys.argv) > 3:
    rgb.save(sys.argv[3])
print(im.format, rgb.size[0], rgb.size[1])
)";
}  // namespace

TColor TPicture::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= Width || Y >= Height) return clWhite;
  // Rows have no padding: with Width 10, pixel (2, 1) starts at byte 3 * (10 + 2) = 36.
  const std::size_t at = 3 * (static_cast<std::size_t>(Y) * Width + X);
  return static_cast<std::uint8_t>(RGB[at]) | static_cast<std::uint8_t>(RGB[at + 1]) << 8 |
         static_cast<std::uint8_t>(RGB[at + 2]) << 16;
}

TPicture DecodePicture(const std::string& Path, const std::string& Scratch, const std::string& Png) {
  const std::string script = Scratch + "/decode.py", raw = Scratch + "/pixels.rgb";
  WriteFile(script, DecodeScript);
  std::string command = "/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(Path) + " " + ShellQuote(raw);
  if (!Png.empty()) command += " " + ShellQuote(Png);
  std::string out;
  EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << out;
  TPicture p;
  std::istringstream(out) >> p.Format >> p.Width >> p.Height;
  p.RGB = ReadFile(raw);
  EXPECT_EQ(p.RGB.size(), 3u * p.Width * p.Height);
  return p;
}

int ColourDifference(TColor A, TColor B) {
  int d = 0;
  // The channels are compared apart, so 0x800000 against 0 gives 128.
  for (int s : {0, 8, 16})
    d = std::max(d, std::abs(static_cast<int>((A >> s) & 0xFF) - static_cast<int>((B >> s) & 0xFF)));
  return d;
}

}  // namespace velto::test
