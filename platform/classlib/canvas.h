// The canvas: text extents of the current font at 96 pixels per inch, and, on a bitmap, drawing.
//
// A canvas made without a bitmap only measures (the measuring canvas of the capture core). The
// canvas of a TBitmap also draws into it: rectangles in the brush colour and text in the font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/classlib/font_metrics.h"
#include <velto/graphics.h>

namespace velto {

class TBitmap;
struct TGlyph;
struct TGlyphSet;
struct TScaledPixels;

// A rectangle in pixels; Right and Bottom are outside it.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// Format flags of DrawText, with the values of the Windows call of that name.
inline constexpr std::uint32_t DT_LEFT = 0x0000;
inline constexpr std::uint32_t DT_CENTER = 0x0001;
inline constexpr std::uint32_t DT_RIGHT = 0x0002;
inline constexpr std::uint32_t DT_WORDBREAK = 0x0010;
inline constexpr std::uint32_t DT_SINGLELINE = 0x0020;
inline constexpr std::uint32_t DT_EXPANDTABS = 0x0040;
inline constexpr std::uint32_t DT_NOCLIP = 0x0100;
inline constexpr std::uint32_t DT_NOPREFIX = 0x0800;

class TCanvas {
 public:
  // A measuring canvas.
  TCanvas() = default;
  // The canvas of Surface, which must outlive it.
  explicit TCanvas(TBitmap& Surface) : Surface(&Surface) {}

  TFont Font;
  TBrush Brush;

  // Width in pixels of Text in the current font.
  std::int64_t TextWidth(std::string_view Text) { return Metrics().TextWidth(Text); }
  // Height in pixels of a line of text in the current font.
  int TextHeight(std::string_view /*Text*/) { return Metrics().Height(); }
  // The metrics of the current font; looked up again only when the font has changed.
  const TFontMetrics& Metrics();

  // Fills Rect with the brush colour when the brush is solid; a clear brush fills nothing.
  void FillRect(const TRect& Rect);

  // Lines, frames and pictures, in pixels from the picture's top left corner: a whole number is
  // the boundary between two pixels, so (10, 5) is the top left corner of pixel (10, 5). Nothing
  // is drawn outside the picture. All raise Exception on a canvas without a bitmap.
  //
  // A line from (X1, Y1) to (X2, Y2), Width pixels wide (at least 1; none when Width is 0 or
  // less), its ends cut square at the two points. A horizontal or vertical line covers whole
  // pixels and no others: across it the Width rows or columns from Edge(centre, Width), along it
  // from the pixel boundary nearest to one end to the one nearest to the other. A slanted line is
  // anti-aliased: each pixel is blended by the share of 4 x 4 points within it that the line
  // covers. Dashed, the line is drawn 3 Width on and 3 Width off, from X1, Y1 on.
  void DrawLine(double X1, double Y1, double X2, double Y2, int Width, TColor Color, bool Dashed);
  // The first of the Width pixels a line of that width across Centre covers: the line is centred on
  // Centre, rounded to whole pixels (an odd width's middle pixel holds Centre, 10.0 giving pixel 10).
  static std::int64_t Edge(double Centre, int Width);
  // The pixel boundary nearest to V.
  static std::int64_t Boundary(double V);
  // The frame of the rectangle from (Left, Top) to (Right, Bottom), its four sides lines of Width
  // centred on the rectangle's edges, joined squarely at the corners (the top and bottom sides
  // reach over the left and right ones), each dashed from its own start when Dashed.
  void FrameRect(double Left, double Top, double Right, double Bottom, int Width, TColor Color, bool Dashed);
  // The pixels between the boundaries nearest to the rectangle's sides, filled with the brush
  // colour when the brush is solid.
  void FillRect(double Left, double Top, double Right, double Bottom);
  // Blends Pixels (premultiplied R, G, B and alpha; Part of a picture scaled to its box, see
  // picture_scaling.h) over the picture, the scaled picture's top left corner at (X, Y).
  void DrawPixels(std::int64_t X, std::int64_t Y, const TScaledPixels& Pixels);

  // Draws Text (Windows-1252) in the current font and colour into Rect and returns the height of
  // the line. The text is one line at the top of Rect: CR and LF do not break it but are drawn as
  // the font's glyphs for them, and an ampersand is drawn as itself (as DT_SINGLELINE and
  // DT_NOPREFIX give; DT_WORDBREAK has no effect on one line). DT_CENTER and DT_RIGHT align the
  // line within Rect, otherwise it starts at Rect.Left. With DT_EXPANDTABS a tab moves on to the
  // next multiple of eight average character widths from the start of the line; without it a tab
  // is drawn as its glyph. Unless DT_NOCLIP is given, nothing is drawn outside Rect. With a solid
  // brush the cells of the text (the line's width by the font's height) are first filled with the
  // brush colour; a clear brush leaves the background as it is. Underline and strike-out are drawn
  // across the line. Glyphs are anti-aliased and blended with what lies below them.
  // Raises Exception on a canvas without a bitmap.
  int DrawText(std::string_view Text, const TRect& Rect, std::uint32_t Format);

  // The width of Text as DrawText lays it out with DT_EXPANDTABS (tab stops applied).
  std::int64_t ExpandedTextWidth(std::string_view Text);

  // Width in pixels of UTF-8 Text in the current font, each character measured with the face that
  // draws it (TextWidthUtf8 of font_metrics.h).
  std::int64_t TextWidthUtf8(std::string_view Text);
  // Draws UTF-8 Text as DrawText draws Windows-1252 text, with the same flags: every character
  // from the face that GlyphOf names for it (the current font's face or its fallback), advancing by
  // GlyphOf's advance, so that the line is exactly as wide as TextWidthUtf8 measures it (an ASCII
  // byte, as in that measure, by the current face's own glyph and advance). All glyphs stand on the
  // current face's baseline, and the line's height, its cells, its underline and strike-out and
  // its tab stops are the current face's. A byte that is not UTF-8 is drawn as U+FFFD.
  // Raises Exception on a canvas without a bitmap.
  int DrawTextUtf8(std::string_view Text, const TRect& Rect, std::uint32_t Format);
  // The width of UTF-8 Text as DrawTextUtf8 lays it out with DT_EXPANDTABS.
  std::int64_t ExpandedTextWidthUtf8(std::string_view Text);

 private:
  const TGlyphSet& Glyphs();
  TBitmap& Target();
  // Lays out UTF-8 Text from pen position 0 into Placed and returns its width.
  std::int64_t LayOutUtf8(std::string_view Text, bool ExpandTabs);

  // A glyph of a UTF-8 line, at its pen position from the line's start.
  struct TPlacedGlyph {
    std::int64_t Pen = 0;
    const TGlyph* Glyph = nullptr;
    const std::uint8_t* Mask = nullptr;
  };
  std::vector<TPlacedGlyph> Placed;  // the line laid out last, kept to spare allocating

  TBitmap* Surface = nullptr;
  // The metrics of the fonts used last: a report alternates between a few fonts run by run.
  struct TMetricsEntry {
    TFont Font;
    const TFontMetrics* Metrics = nullptr;
  };
  std::array<TMetricsEntry, 8> MetricsCache;
  std::size_t LastEntry = 0;  // the entry found last
  std::size_t NextEntry = 0;  // the entry a new font replaces
  const TGlyphSet* CachedGlyphs = nullptr;
  const TFontMetrics* GlyphsFor = nullptr;
};

}  // namespace velto
