// Font metrics at 96 pixels per inch, as a screen canvas reports them.
//
// A face is found through fontconfig, so Arial, Times New Roman and Courier New resolve to their
// metric-compatible Liberation faces and an unknown name falls back to the default face. The font is
// set at a whole-pixel em size of MulDiv(points, 96, 72); advance widths are the hinted advances in
// whole pixels, summed without kerning; a line is as high as the face's Windows ascent plus descent,
// each rounded to whole pixels. Faces and per-size tables are cached for the life of the process, so
// measuring a string costs one table lookup per character. A face file is read whole when its first
// face is loaded and kept (no mapping of the file): measuring, drawing and embedding then read the
// same bytes, whatever happens to the file meanwhile. A file that cannot be read, that is cut short
// (a table beyond its end) or that holds another face than fontconfig lists for it raises Exception
// naming the file.
//
// A character that a face lacks is measured and drawn with another face that has it, of the same
// weight and slant: the first that fontconfig's sorted list of faces for the face's family holds
// (GlyphOf). Only outline faces in an sfnt file (TrueType or OpenType) are taken, so that a writer
// can embed what it draws.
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
#include <memory>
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

// How one character is drawn: the face that has it, at the size asked for (the face asked for or
// its fallback), the glyph there, and its advance.
struct TGlyphInfo {
  const TFontMetrics* Metrics = nullptr;  // the face that draws it, at the size asked for
  std::uint32_t Index = 0;  // the glyph in that face; 0, the missing glyph, when no face has one
  std::int32_t Advance = 0;     // pixels, hinted
  float NaturalAdvance = 0;     // ems, unhinted
};

// How the face of Metrics draws CodePoint: with its own glyph, else with a fallback face's, else
// with its own missing glyph. Entries live as long as the process. A fallback face whose file is not
// as fontconfig lists it raises Exception naming the file, as GetFontMetrics does.
const TGlyphInfo& GlyphOf(const TFontMetrics& Metrics, char32_t CodePoint);

// The width in pixels, and the unhinted width in ems of the face of Metrics, of UTF-8 text, each
// character measured with the face that draws it (a byte that is not UTF-8 counts as U+FFFD).
std::int64_t TextWidthUtf8(const TFontMetrics& Metrics, std::string_view Text);
double NaturalWidthUtf8(const TFontMetrics& Metrics, std::string_view Text);

// The file of a face, for writers that embed it: the path and the face's index in it (a font
// collection holds several), its PostScript name, whether the face is bold or italic itself, and
// the file's bytes as the face was loaded from them (null: the file is read by name), so that what
// is embedded is what was measured and drawn.
struct TFaceFile {
  std::string File;
  int Index = 0;
  std::string PostScriptName;
  bool Bold = false;
  bool Italic = false;
  std::shared_ptr<const std::string> Bytes;
};
TFaceFile FaceFileOf(const TFontMetrics& Metrics);

// MulDiv(Points, 96, 72): the em size in pixels of a font of the given size in points, rounded.
int FontPixelSize(int Points);

// The metrics of the named face in the given style at the given size in points. Raises Exception
// when no face at all can be loaded, or when the face's file is not as fontconfig lists it.
const TFontMetrics& GetFontMetrics(std::string_view Name, int Points, bool Bold, bool Italic);

// The file that the named face resolves to (for diagnostics and tests).
std::string FontFileOf(std::string_view Name, bool Bold, bool Italic);

}  // namespace velto
