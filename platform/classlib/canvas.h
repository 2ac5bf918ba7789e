// The measuring canvas: text extents of the current font at 96 pixels per inch.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/classlib/font_metrics.h"
#include "platform/classlib/graphics.h"

namespace velto {

class TCanvas {
 public:
  TFont Font;
  TBrush Brush;

  // Width in pixels of Text in the current font.
  std::int64_t TextWidth(std::string_view Text) { return Metrics().TextWidth(Text); }
  // Height in pixels of a line of text in the current font.
  int TextHeight(std::string_view /*Text*/) { return Metrics().Height(); }
  // The metrics of the current font; looked up again only when the font has changed.
  const TFontMetrics& Metrics();

 private:
  const TFontMetrics* Cached = nullptr;
  TFont CachedFont;
};

}  // namespace velto
