// Font metrics at 96 pixels per inch, as a screen canvas reports them.
//
// A face is found through fontconfig, so Arial, Times New Roman and Courier New resolve to their
// metric-compatible Liberation faces and an unknown name falls back to the default face. The font is
// set at a whole-pixel em size of MulDiv(points, 96, 72); advance widths are the hinted advances in
// whole pixels, summed without kerning; a line is as high as the face's Windows ascent plus descent,
// each rounded to whole pixels. Faces and per-size tables are cached for the life of the process, so
// measuring a string costs one table lookup per character.
//
// Each face is also placed in a generic family, for writers that show text in a stand-in of the same
// kind (the standard fonts of a PDF): monospace when fontconfig finds its advances all alike;
// otherwise serif or sans-serif by the face's own declaration (the serif style of its PANOSE
// classification, else its IBM font family class in the OS/2 table), and where the face declares
// neither, by the generic family fontconfig's rules give the face's family name (sans-serif when no
// rule names one, as fontconfig itself assumes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

class TFontFace;

enum class TGenericFamily : std::uint8_t { SansSerif, Serif, Monospace };

// The metrics of one face at one pixel size. Entries live as long as the process; references to
// them stay valid.
struct TFontMetrics {
  const TFontFace* Face = nullptr;
  int PixelSize = 0;  // em size in pixels
  int Ascent = 0;     // pixels above the baseline
  int Descent = 0;    // pixels below the baseline
  TGenericFamily Generic = TGenericFamily::SansSerif;
  // The rules of underline and strike-out in ems of the face, so that any size can be drawn: the
  // distance of each rule's centre below (underline) or above (strike-out) the baseline and its
  // thickness. From the face's underline metrics and its OS/2 strike-out; a face without them gets
  // the standard fonts' underline (0.1 em below, 0.05 em thick) and a strike-out at a third of its
  // ascent, as thick as its underline.
  double UnderlineOffset = 0.1;
  double UnderlineThickness = 0.05;
  double StrikeOutOffset = 0.25;
  double StrikeOutThickness = 0.05;
  // Advance width in pixels of each Windows-1252 byte.
  std::array<std::int32_t, 256> Advance{};
  // The advance of each byte as the face's outlines give it, unhinted, in ems: how wide a reader
  // that scales the face freely (a PDF viewer) sets a text at any size.
  std::array<float, 256> NaturalAdvance{};

  int Height() const { return Ascent + Descent; }
  std::int64_t TextWidth(std::string_view Text) const {
    std::int64_t w = 0;
    for (unsigned char c : Text) w += Advance[c];
    return w;
  }
  // The unhinted width of Text in ems.
  double NaturalWidth(std::string_view Text) const {
    double w = 0;
    for (unsigned char c : Text) w += NaturalAdvance[c];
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
