/*
 * Measures text in the current font and draws single lines of it into a bitmap. Both text-drawing
 * methods obtain the line's width first, then pass DrawLine a callback that places the glyphs, so
 * alignment, clipping, background and rules are handled in one place. The font's metrics come from
 * a small per-canvas cache, and the glyph set follows whichever metrics are current. UTF-8 text is
 * laid out into a shared member list before it is drawn, so even measuring it with tabs overwrites
 * the previous layout.
 */
#include "platform/classlib/canvas.h"

#include <algorithm>
#include <limits>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/glyph_cache.h"
#include <velto/exceptions.h>

namespace velto {

const TFontMetrics& TCanvas::Metrics() {
  // Colour is not compared, so changing only Font.Color keeps the entry. A null Metrics marks an
  // entry that was never filled, which a default font could otherwise match.
  auto matches = [this](const TMetricsEntry& e) {
    return e.Metrics != nullptr && Font.Size == e.Font.Size && Font.Style == e.Font.Style &&
           Font.Name == e.Font.Name;
  };
  if (matches(MetricsCache[LastEntry])) return *MetricsCache[LastEntry].Metrics;
  for (std::size_t i = 0; i < MetricsCache.size(); ++i)
    if (matches(MetricsCache[i])) {
      LastEntry = i;
      return *MetricsCache[i].Metrics;
    }
  // Entries are replaced in turn, not by last use: after eight different fonts the ninth takes
  // entry 0 again, even if that one was used a moment ago.
  TMetricsEntry& entry = MetricsCache[NextEntry];
  entry.Metrics = &GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  entry.Font = Font;
  LastEntry = NextEntry;
  NextEntry = (NextEntry + 1) % MetricsCache.size();
  return *entry.Metrics;
}

const TGlyphSet& TCanvas::Glyphs() {
  const TFontMetrics& metrics = Metrics();
  // The address of the metrics stands for the font here, so the glyph set is fetched again only
  // when Metrics() returns a different object.
  if (GlyphsFor != &metrics) {
    CachedGlyphs = &GetGlyphSet(metrics);
    GlyphsFor = &metrics;
  }
  return *CachedGlyphs;
}

TBitmap& TCanvas::Target() {
  if (Surface == nullptr) throw Exception("Cannot draw on a measuring canvas: it has no bitmap");
  return *Surface;
}

void TCanvas::FillRect(const TRect& Rect) {
  TBitmap& bitmap = Target();
  if (Brush.Style != TBrushStyle::bsSolid) return;
  bitmap.FillRect(Rect, TRect{0, 0, bitmap.Width(), bitmap.Height()}, Brush.Color);
}

namespace {
// The pen position after a tab at Pen, the line starting at Origin.
std::int64_t NextTabStop(std::int64_t Origin, std::int64_t Pen, int TabWidth) {
  // The pen must not lie left of Origin. A pen already on a stop moves a whole tab further: with
  // Origin 10 and TabWidth 40, pens 10 and 49 both go to 50, and pen 50 goes to 90.
  return Origin + ((Pen - Origin) / TabWidth + 1) * TabWidth;
}

// Pen positions are kept in 64 bits because a long line can pass the 32-bit range of TRect.
// Clamping keeps their order, where a plain cast could wrap a far right edge round to the left.
std::int32_t Clamp32(std::int64_t V) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(V, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

std::int64_t TCanvas::ExpandedTextWidth(std::string_view Text) {
  const TFontMetrics& metrics = Metrics();
  const int tabWidth = 8 * Glyphs().AveCharWidth;
  std::int64_t pen = 0;
  for (unsigned char c : Text) pen = c == '\t' ? NextTabStop(0, pen, tabWidth) : pen + metrics.Advance[c];
  return pen;
}

namespace {
// Draws one line of text into Rect as DrawText and DrawTextUtf8 describe it, Width pixels wide:
// aligns it, fills its cells with a solid brush, has DrawGlyphs(Origin, Baseline, Clip) draw the
// glyphs from Origin and draws the underline and strike-out of Glyphs' face.
template <class TDrawGlyphs>
int DrawLine(TBitmap& bitmap, const TFontMetrics& metrics, const TGlyphSet& glyphs, const TFont& font,
             const TBrush& brush, const TRect& Rect, std::uint32_t Format, std::int64_t width,
             TDrawGlyphs&& DrawGlyphs) {
  // A line wider than Rect gives a negative remainder and starts left of it: for Left 10, Right
  // 110 and width 130, centring gives 10 + (-30) / 2 = -5. DT_CENTER wins when both flags are set.
  std::int64_t origin = Rect.Left;
  if (Format & DT_CENTER)
    origin = Rect.Left + (static_cast<std::int64_t>(Rect.Right) - Rect.Left - width) / 2;
  else if (Format & DT_RIGHT)
    origin = static_cast<std::int64_t>(Rect.Right) - width;

  // DT_NOCLIP lifts only the limit of Rect; the bitmap's own bounds still apply.
  TRect clip{0, 0, bitmap.Width(), bitmap.Height()};
  if (!(Format & DT_NOCLIP)) {
    clip.Left = std::max(clip.Left, Rect.Left);
    clip.Top = std::max(clip.Top, Rect.Top);
    clip.Right = std::min(clip.Right, Rect.Right);
    clip.Bottom = std::min(clip.Bottom, Rect.Bottom);
  }
  const int height = metrics.Height();
  // The height is returned even when nothing is visible, so a caller stacking lines can still
  // advance by it.
  if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) return height;

  const std::int64_t top = Rect.Top;
  const std::int64_t baseline = top + metrics.Ascent;
  const std::int32_t left32 = Clamp32(origin), right32 = Clamp32(origin + width);
  // The cells have to be filled before the glyphs, because the glyph masks are blended with the
  // pixels already there.
  if (brush.Style == TBrushStyle::bsSolid)
    bitmap.FillRect(TRect{left32, Clamp32(top), right32, Clamp32(top + height)}, clip, brush.Color);

  DrawGlyphs(origin, baseline, clip);

  // Offsets count downwards from the baseline. The rule spans the line's measured width, not the
  // width of Rect, and is drawn over the glyphs.
  auto drawRule = [&](int offset, int thickness) {
    const std::int64_t y = baseline + offset;
    bitmap.FillRect(TRect{left32, Clamp32(y), right32, Clamp32(y + thickness)}, clip, font.Color);
  };
  if (font.Underline()) drawRule(glyphs.UnderlineTop, glyphs.UnderlineThickness);
  if (font.StrikeOut()) drawRule(glyphs.StrikeOutTop, glyphs.StrikeOutThickness);
  return height;
}
}  // namespace

int TCanvas::DrawText(std::string_view Text, const TRect& Rect, std::uint32_t Format) {
  TBitmap& bitmap = Target();
  const TFontMetrics& metrics = Metrics();
  const TGlyphSet& glyphs = Glyphs();
  const bool expandTabs = (Format & DT_EXPANDTABS) != 0;
  // The width has to follow the same tab rule as the callback below; otherwise the alignment, the
  // filled cells and the underline would not match the glyphs.
  const std::int64_t width = expandTabs ? ExpandedTextWidth(Text) : metrics.TextWidth(Text);
  const TColor color = Font.Color;
  return DrawLine(bitmap, metrics, glyphs, Font, Brush, Rect, Format, width,
                  [&](std::int64_t origin, std::int64_t baseline, const TRect& clip) {
                    std::int64_t pen = origin;
                    const int tabWidth = 8 * glyphs.AveCharWidth;
                    for (unsigned char c : Text) {
                      if (c == '\t' && expandTabs) {
                        pen = NextTabStop(origin, pen, tabWidth);
                        continue;
                      }
                      const TGlyph& glyph = glyphs.Glyphs[c];
                      const std::int64_t x = pen + glyph.Left;
                      // The pen only moves right and no glyph reaches an em left of it: the rest
                      // lies right of the clip.
                      if (pen >= static_cast<std::int64_t>(clip.Right) + metrics.PixelSize) break;
                      // Glyphs without rows, or ending at or before the clip's left edge, are
                      // skipped, but the pen still advances past them. The mask rows are packed,
                      // hence the glyph's width as pitch.
                      if (glyph.Rows > 0 && x + glyph.Width > clip.Left)
                        bitmap.BlendMask(Clamp32(x), Clamp32(baseline - glyph.Top), glyphs.Mask(glyph),
                                         glyph.Width, glyph.Rows, glyph.Width, color, clip);
                      pen += metrics.Advance[c];
                    }
                  });
}

std::int64_t TCanvas::TextWidthUtf8(std::string_view Text) { return velto::TextWidthUtf8(Metrics(), Text); }

std::int64_t TCanvas::LayOutUtf8(std::string_view Text, bool ExpandTabs) {
  const TFontMetrics& metrics = Metrics();
  const TGlyphSet& glyphs = Glyphs();
  const int tabWidth = 8 * glyphs.AveCharWidth;
  Placed.clear();
  std::int64_t pen = 0;
  // The loop has no step of its own: each branch moves i by at least one byte, NextCodePoint even
  // on invalid input, so it ends for malformed text too.
  for (std::size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      // ASCII as the measure takes it: the face's own glyph and advance.
      ++i;
      if (c == '\t' && ExpandTabs) {
        // Stops are counted from 0 and the origin is added when drawing, which gives the same
        // stops as DrawText because those are relative to the line's start. A tab places no glyph.
        pen = NextTabStop(0, pen, tabWidth);
        continue;
      }
      const TGlyph& glyph = glyphs.Glyphs[c];
      Placed.push_back({pen, &glyph, glyphs.Mask(glyph)});
      pen += metrics.Advance[c];
    } else {
      // The face may be a fallback, so the image is taken from info.Metrics; the index belongs to
      // that face and not to the current one.
      const TGlyphInfo& info = GlyphOf(metrics, NextCodePoint(Text, i));
      const TGlyphImage& image = GetGlyphImage(*info.Metrics, info.Index);
      Placed.push_back({pen, &image.Glyph, image.Mask()});
      pen += info.Advance;
    }
  }
  return pen;
}

std::int64_t TCanvas::ExpandedTextWidthUtf8(std::string_view Text) { return LayOutUtf8(Text, true); }

int TCanvas::DrawTextUtf8(std::string_view Text, const TRect& Rect, std::uint32_t Format) {
  TBitmap& bitmap = Target();
  const TFontMetrics& metrics = Metrics();
  const TGlyphSet& glyphs = Glyphs();
  // This fills Placed, which the callback below reads, so no other layout may run on this canvas
  // in between.
  const std::int64_t width = LayOutUtf8(Text, (Format & DT_EXPANDTABS) != 0);
  const TColor color = Font.Color;
  return DrawLine(bitmap, metrics, glyphs, Font, Brush, Rect, Format, width,
                  [&](std::int64_t origin, std::int64_t baseline, const TRect& clip) {
                    for (const TPlacedGlyph& placed : Placed) {
                      const std::int64_t pen = origin + placed.Pen;
                      // Fallback faces are set to the same em: no glyph reaches an em left of its pen.
                      if (pen >= static_cast<std::int64_t>(clip.Right) + metrics.PixelSize) break;
                      const TGlyph& glyph = *placed.Glyph;
                      const std::int64_t x = pen + glyph.Left;
                      if (glyph.Rows > 0 && x + glyph.Width > clip.Left)
                        bitmap.BlendMask(Clamp32(x), Clamp32(baseline - glyph.Top), placed.Mask, glyph.Width,
                                         glyph.Rows, glyph.Width, color, clip);
                    }
                  });
}

}  // namespace velto
