// Rendered glyphs for the drawing canvas. Internal to the class library.
//
// Glyphs are rendered once, on first use, from the same face, size and hinting that the measuring
// canvas uses (font_metrics.h), so every glyph advances by exactly the width that measuring gave
// it. Two caches: a set of the 256 Windows-1252 characters of one face at one size, and single
// glyphs of any face at any size by glyph index (the characters beyond Windows-1252, each from the
// face GlyphOf names). Both live as long as the process and are never changed once made, so they
// may be read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/classlib/font_metrics.h"

namespace velto {

// The anti-aliased coverage of one glyph: Width x Rows bytes (255 opaque), placed with its top
// left pixel at (pen + Left, baseline - Top).
struct TGlyph {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Rows = 0;
  std::uint32_t Offset = 0;  // into TGlyphSet::Coverage
};

struct TGlyphSet {
  const TFontMetrics* Metrics = nullptr;
  std::array<TGlyph, 256> Glyphs{};  // by Windows-1252 byte
  std::vector<std::uint8_t> Coverage;
  int AveCharWidth = 0;        // pixels; tab stops are eight of these apart
  int UnderlineTop = 0;        // rows below the baseline (negative: above)
  int UnderlineThickness = 1;  // rows
  int StrikeOutTop = 0;        // rows below the baseline (negative: above)
  int StrikeOutThickness = 1;  // rows

  const std::uint8_t* Mask(const TGlyph& G) const { return Coverage.data() + G.Offset; }
};

// The glyph set of the face and size of Metrics (an entry of GetFontMetrics). Raises Exception
// when the face cannot be set to the size.
const TGlyphSet& GetGlyphSet(const TFontMetrics& Metrics);

// One glyph of a face at a size, by its index in the face. Glyph.Offset is 0: the coverage is
// Coverage itself.
struct TGlyphImage {
  TGlyph Glyph;
  std::vector<std::uint8_t> Coverage;

  const std::uint8_t* Mask() const { return Coverage.data(); }
};

// Glyph Index of the face and size of Metrics (an entry of GetFontMetrics, or the face GlyphOf
// names), rendered as the glyph sets are. A glyph that the face cannot load or render (an index
// beyond the face's glyphs, a blank) has no pixels. Raises Exception when the face cannot be set to
// the size.
const TGlyphImage& GetGlyphImage(const TFontMetrics& Metrics, std::uint32_t Index);

}  // namespace velto
