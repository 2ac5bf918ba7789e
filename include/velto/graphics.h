// Colours, fonts and alignment: the class library's drawing vocabulary.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace velto {

// A colour as the engine passes it: 0x00BBGGRR for an RGB value, or 0x80000000 plus the index of a
// system colour, which ColorToRGB resolves. The red byte is the lowest, so the web's #D9E1F2 is
// RGB(0xD9, 0xE1, 0xF2) == 0xF2E1D9, not 0xD9E1F2 (which would be a blue-green).
using TColor = std::uint32_t;

// The colour of the given red, green and blue parts, each 0 to 255, as TColor holds them.
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor{R} | (TColor{G} << 8) | (TColor{B} << 16);
}

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
// No colour: a box filled with it is not filled.
inline constexpr TColor clNone = 0x1FFFFFFF;

// System colours: 0x80000000 plus the index of the colour.
inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr int SystemColorCount = 31;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clHighlight = clSystemColor | 13;

// True for the system colours 0x80000000 to 0x8000001E.
bool IsSystemColor(TColor Color);

// Resolves a system colour to the classic default RGB value of that colour; other values are
// returned unchanged.
TColor ColorToRGB(TColor Color);

// Horizontal alignment of a text run, stored in one byte.
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

enum class TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A set of font styles.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) {
    for (TFontStyle s : Styles) Include(s);
  }
  constexpr bool Contains(TFontStyle S) const { return (Bits & static_cast<std::uint8_t>(S)) != 0; }
  constexpr void Include(TFontStyle S) { Bits |= static_cast<std::uint8_t>(S); }
  constexpr void Exclude(TFontStyle S) { Bits &= ~static_cast<std::uint8_t>(S); }
  constexpr std::uint8_t Mask() const { return Bits; }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

 private:
  std::uint8_t Bits = 0;
};

// A font as the engine describes a text run: face name, size in whole points, styles and colour.
struct TFont {
  std::string Name = "Arial";
  int Size = 10;
  TFontStyles Style;
  TColor Color = clBlack;

  bool Bold() const { return Style.Contains(TFontStyle::fsBold); }
  bool Italic() const { return Style.Contains(TFontStyle::fsItalic); }
  bool Underline() const { return Style.Contains(TFontStyle::fsUnderline); }
  bool StrikeOut() const { return Style.Contains(TFontStyle::fsStrikeOut); }
  friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TBrushStyle : std::uint8_t { bsSolid, bsClear };

// The fill used behind drawn text.
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

}  // namespace velto
