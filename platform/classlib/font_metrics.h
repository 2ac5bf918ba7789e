// Font metrics at 96 pixels per inch, as a screen canvas reports them.
//
// A face is found through fontconfig, so Arial, Times New Roman and Courier New resolve to their
// metric-compatible Liberation faces and an unknown name falls back to the default face. The font is
// set at a whole-pixel em size of MulDiv(points, 96, 72); advance widths are the hinted advances in
// whole pixels, summed without kerning; a line is as high as the face's Windows ascent plus descent,
// each rounded to whole pixels. Faces and per-size tables are cached for the life of the process, so
// measuring a string costs one table lookup per character.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

class TFontFace;

// The metrics of one face at one pixel size. Entries live as long as the process; references to
// them stay valid.
struct TFontMetrics {
  const TFontFace* Face = nullptr;
  int PixelSize = 0;  // em size in pixels
  int Ascent = 0;     // pixels above the baseline
  int Descent = 0;    // pixels below the baseline
  // Advance width in pixels of each Windows-1252 byte.
  std::array<std::int32_t, 256> Advance{};

  int Height() const { return Ascent + Descent; }
  std::int64_t TextWidth(std::string_view Text) const {
    std::int64_t w = 0;
    for (unsigned char c : Text) w += Advance[c];
    return w;
  }
};

// MulDiv(Points, 96, 72): the em size in pixels of a font of the given size in points, rounded.
int FontPixelSize(int Points);

// The metrics of the named face in the given style at the given size in points. Raises Exception
// when no face at all can be loaded.
const TFontMetrics& GetFontMetrics(std::string_view Name, int Points, bool Bold, bool Italic);

// The file that the named face resolves to (for diagnostics and tests).
std::string FontFileOf(std::string_view Name, bool Bold, bool Italic);

}  // namespace velto
