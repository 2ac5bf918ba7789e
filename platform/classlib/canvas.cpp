/*
 * Measures text in the current font and draws text, lines, frames and scaled pictures into a
 * bitmap. Drawing calls reach Target before they can return early, so a measuring canvas raises
 * even when there would be nothing to draw. Positions are worked out in 64 bits or in doubles and
 * narrowed to 32 bits on the way into the bitmap. Text is measured first with the data from
 * Metrics and Glyphs, then handed to TextLine, which fixes the origin and calls back to place the
 * glyphs. UTF-8 lines pass through the shared Placed buffer, which each layout overwrites.
 */
#include "platform/classlib/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/glyph_cache.h"
#include "platform/classlib/picture_scaling.h"
#include <velto/exceptions.h>

namespace velto {

const TFontMetrics& TCanvas::Metrics() {
  // Colour is left out of the key, so recolouring the font keeps its entry. The null test keeps an
  // unused entry, whose font is a default one, from matching a default Font.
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
  // Entries are replaced in ring order, 7 being followed by 0, and a hit does not move NextEntry:
  // a font in steady use is still replaced when its turn comes.
  TMetricsEntry& entry = MetricsCache[NextEntry];
  entry.Metrics = &GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  entry.Font = Font;
  LastEntry = NextEntry;
  NextEntry = (NextEntry + 1) % MetricsCache.size();
  return *entry.Metrics;
}

// The set is remembered by the address of its metrics, so a font change is noticed through Metrics
// without a second comparison of fonts. GlyphsFor is set last: if GetGlyphSet throws, the old pair
// still belongs together.
const TGlyphSet& TCanvas::Glyphs() {
  const TFontMetrics& metrics = Metrics();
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
// A pixel position held within a range that no page reaches and no sum of a few of them overflows.
constexpr std::int64_t FarAway = std::int64_t{1} << 40;

// Limits V to 2^30 either way, so that a far position stays far on the same side instead of
// wrapping in the cast.
std::int32_t ToPixel(std::int64_t V) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(V, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}
}  // namespace

// Halves round upwards: 2.5 gives 3 and -2.5 gives -2. Infinities are clamped, but NaN would pass
// through the clamp and has no defined conversion to an integer, hence its own test.
std::int64_t TCanvas::Boundary(double V) {
  if (std::isnan(V)) return -FarAway;
  return static_cast<std::int64_t>(
      std::clamp(std::floor(V + 0.5), -static_cast<double>(FarAway), static_cast<double>(FarAway)));
}

// Around 10.0, a width of 1 gives 9.5 and so pixel 10; a width of 2 gives pixels 9 and 10; a width
// of 3 gives 8.5 and so pixels 9 to 11.
std::int64_t TCanvas::Edge(double Centre, int Width) { return Boundary(Centre - Width / 2.0); }

// The sides may come in either order. Each is rounded by itself, not as a position plus a size, so
// rectangles sharing a side at 2.4 both put it at 2 and neither overlap nor leave a gap.
void TCanvas::FillRect(double Left, double Top, double Right, double Bottom) {
  const std::int64_t l = Boundary(std::min(Left, Right)), r = Boundary(std::max(Left, Right));
  const std::int64_t t = Boundary(std::min(Top, Bottom)), b = Boundary(std::max(Top, Bottom));
  FillRect(TRect{ToPixel(l), ToPixel(t), ToPixel(r), ToPixel(b)});
}

// Horizontal and vertical lines become plain rectangle fills; other lines are sampled into a
// coverage mask and blended one row at a time.
void TCanvas::DrawLine(double X1, double Y1, double X2, double Y2, int Width, TColor Color, bool Dashed) {
  TBitmap& bitmap = Target();
  if (Width <= 0 || (X1 == X2 && Y1 == Y2)) return;
  const TRect page{0, 0, bitmap.Width(), bitmap.Height()};
  const std::int64_t dash = 3 * static_cast<std::int64_t>(Width);
  if (X1 == X2 || Y1 == Y2) {
    // Whole pixels: a rule of 1 px is one sharp row, not two half-covered ones.
    const bool horizontal = Y1 == Y2;
    // The first row or column of the line. Only the centre is rounded, so the thickness is exactly
    // Width wherever the line lies.
    const std::int64_t across = Edge(horizontal ? Y1 : X1, Width);
    const std::int64_t start = Boundary(horizontal ? X1 : Y1), end = Boundary(horizontal ? X2 : Y2);
    const std::int64_t size = horizontal ? page.Right : page.Bottom;
    auto fill = [&](std::int64_t From, std::int64_t To) {
      bitmap.FillRect(horizontal
                          ? TRect{ToPixel(From), ToPixel(across), ToPixel(To), ToPixel(across + Width)}
                          : TRect{ToPixel(across), ToPixel(From), ToPixel(across + Width), ToPixel(To)},
                      page, Color);
    };
    if (!Dashed) {
      fill(std::min(start, end), std::max(start, end));
      return;
    }
    // The dashes from the start on; those before the picture are skipped by whole periods, and
    // none is drawn past it, so that a line reaching far beyond the page costs no more.
    const std::int64_t period = 2 * dash;
    if (start <= end) {
      std::int64_t p = start;
      // Whole periods keep the dash pattern in step with the start. With Width 1 the period is 6:
      // a start of -100 moves on by 94 / 6 * 6 = 90 to -10, and the dashes follow at -10, -4 and
      // 2. The result is at most -period, so no visible dash is skipped.
      if (p < -period) p += (-period - p) / period * period;
      for (; p < end && p < size; p += period) fill(p, std::min(p + dash, end));
    } else {
      std::int64_t p = start;
      // The same for a line running left or up, where a dash reaches from p down to p - dash. With
      // Width 1, size 20 and a start of 100, p drops by 74 / 6 * 6 = 72 to 28, still past the far
      // side.
      if (p > size + period) p -= (p - size - period) / period * period;
      for (; p > end && p > 0; p -= period) fill(std::max(p - dash, end), p);
    }
    return;
  }
  // A slanted line: the rectangle along the line, Width across, sampled 4 x 4 times a pixel.
  const double dx = X2 - X1, dy = Y2 - Y1, length = std::hypot(dx, dy);
  // (ux, uy) is the unit vector along the line. Horizontal lines have returned above, which the
  // division by uy below relies on.
  const double ux = dx / length, uy = dy / length, half = Width / 2.0;
  const double top = std::min(Y1, Y2) - half, bottom = std::max(Y1, Y2) + half;
  const double left = std::min(X1, X2) - half, right = std::max(X1, X2) + half;
  // Shifting by half a pixel turns Boundary's rounding into a floor: a top of 1.3 gives row 1, and
  // a bottom of 4.2 gives an end of 5, so partly covered rows are included.
  const std::int64_t firstRow = std::max<std::int64_t>(Boundary(top - 0.5), page.Top);
  const std::int64_t endRow = std::min<std::int64_t>(Boundary(bottom + 0.5), page.Bottom);
  std::vector<std::uint8_t> mask;
  for (std::int64_t y = firstRow; y < endRow; ++y) {
    // Across the row, the line lies where its distance from the centre line is at most half its
    // width: an interval of x at either edge of the row, which the row's pixels span.
    double from = right, to = left;
    for (const double py : {static_cast<double>(y), static_cast<double>(y + 1)})
      for (const double d : {-half, half}) {
        // Solves off = d, the side distance tested below, for x at height py.
        const double x = X1 + ((py - Y1) * ux - d) / uy;
        from = std::min(from, x);
        to = std::max(to, x);
      }
    // The interval is widened by a pixel against rounding and held within the line's own box, as a
    // nearly level line gives very distant crossings. It only saves work: the test at each sample
    // point decides what is covered.
    const std::int64_t x0 = std::max<std::int64_t>(Boundary(std::max(from, left) - 1), page.Left);
    const std::int64_t x1 = std::min<std::int64_t>(Boundary(std::min(to, right) + 1), page.Right);
    if (x0 >= x1) continue;
    mask.assign(static_cast<std::size_t>(x1 - x0), 0);
    bool any = false;
    for (std::int64_t x = x0; x < x1; ++x) {
      int covered = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          // Sample points lie at 0.125, 0.375, 0.625 and 0.875 of the pixel, relative to the
          // line's start.
          const double px = static_cast<double>(x) + (i + 0.5) / 4 - X1;
          const double py = static_cast<double>(y) + (j + 0.5) / 4 - Y1;
          // The point in the line's own axes: along is the distance from the start, off the signed
          // distance from the centre line.
          const double along = px * ux + py * uy, off = py * ux - px * uy;
          if (along < 0 || along > length || std::abs(off) > half) continue;
          // With Width 2, dash is 6: points 0 to 6 along are drawn, 6 to 12 are not, and so on
          // from the start.
          if (Dashed && std::fmod(along, 2.0 * static_cast<double>(dash)) >= static_cast<double>(dash))
            continue;
          ++covered;
        }
      // Scales 0 to 16 points to 0 to 255 with rounding: 8 points give 2048 / 16 = 128, and 16
      // give 4088 / 16 = 255.
      mask[static_cast<std::size_t>(x - x0)] = static_cast<std::uint8_t>((covered * 255 + 8) / 16);
      any = any || covered > 0;
    }
    if (any)
      bitmap.BlendMask(ToPixel(x0), ToPixel(y), mask.data(), static_cast<int>(mask.size()), 1,
                       static_cast<int>(mask.size()), Color, page);
  }
}

void TCanvas::FrameRect(double Left, double Top, double Right, double Bottom, int Width, TColor Color,
                        bool Dashed) {
  // Called for its exception alone, before a Width of 0 can return.
  Target();
  if (Width <= 0) return;
  if (Left > Right) std::swap(Left, Right);
  if (Top > Bottom) std::swap(Top, Bottom);
  // The outer bounds of the frame, already whole pixels, which DrawLine keeps as they are. For
  // sides at 10 and 20 with Width 1, l is 10 and r is 21, so the top and bottom lines cover the
  // corners.
  const auto l = static_cast<double>(Edge(Left, Width)), r = static_cast<double>(Edge(Right, Width) + Width);
  const auto t = static_cast<double>(Edge(Top, Width)), b = static_cast<double>(Edge(Bottom, Width) + Width);
  DrawLine(l, Top, r, Top, Width, Color, Dashed);
  DrawLine(l, Bottom, r, Bottom, Width, Color, Dashed);
  // The left and right sides fill just the gap between the top and bottom lines: with those at 5
  // and 15 and Width 1, rows 6 to 14. A frame too low to have a gap gets no sides.
  if (t + Width < b - Width) {
    DrawLine(Left, t + Width, Left, b - Width, Width, Color, Dashed);
    DrawLine(Right, t + Width, Right, b - Width, Width, Color, Dashed);
  }
}

void TCanvas::DrawPixels(std::int64_t X, std::int64_t Y, const TScaledPixels& Pixels) {
  TBitmap& bitmap = Target();
  const TRect& part = Pixels.Part;
  const std::int64_t left = X + part.Left, top = Y + part.Top;
  // An empty part, or one wholly off the bitmap, ends here.
  if (part.Left >= part.Right || part.Top >= part.Bottom || left >= bitmap.Width() ||
      top >= bitmap.Height() || left + (part.Right - part.Left) <= 0 || top + (part.Bottom - part.Top) <= 0)
    return;
  const int width = part.Right - part.Left;
  // Rgba holds the rows of Part alone, packed without padding, so the stride is the part's width
  // and not that of the whole scaled picture.
  bitmap.BlendPremultiplied(ToPixel(left), ToPixel(top), Pixels.Rgba.data(), width, part.Bottom - part.Top,
                            static_cast<std::size_t>(width) * 4,
                            TRect{0, 0, bitmap.Width(), bitmap.Height()});
}

namespace {
// The pen position after a tab at Pen, the line starting at Origin.
std::int64_t NextTabStop(std::int64_t Origin, std::int64_t Pen, int TabWidth) {
  // A pen already on a stop moves a full tab on: with TabWidth 48, both 48 and 50 go to 96. Pen
  // must not be left of Origin, and TabWidth must not be 0.
  return Origin + ((Pen - Origin) / TabWidth + 1) * TabWidth;
}

std::int32_t Clamp32(std::int64_t V) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(V, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

std::int64_t TCanvas::ExpandedTextWidth(std::string_view Text) {
  const TFontMetrics& metrics = Metrics();
  const int tabWidth = 8 * Glyphs().AveCharWidth;
  std::int64_t pen = 0;
  // The unsigned type matters: bytes from 0x80 up index the table as 128 to 255, not as negative
  // numbers.
  for (unsigned char c : Text) pen = c == '\t' ? NextTabStop(0, pen, tabWidth) : pen + metrics.Advance[c];
  return pen;
}

namespace {
// Draws one line of text into Rect as DrawText and DrawTextUtf8 describe it, Width pixels wide:
// aligns it, fills its cells with a solid brush, has DrawGlyphs(Origin, Baseline, Clip) draw the
// glyphs from Origin and draws the underline and strike-out of Glyphs' face.
template <class TDrawGlyphs>
int TextLine(TBitmap& bitmap, const TFontMetrics& metrics, const TGlyphSet& glyphs, const TFont& font,
             const TBrush& brush, const TRect& Rect, std::uint32_t Format, std::int64_t width,
             TDrawGlyphs&& DrawGlyphs) {
  // DT_CENTER wins if both flags are set. A line wider than Rect sticks out on both sides when
  // centred: 140 pixels in a Rect from 0 to 100 start at -20.
  std::int64_t origin = Rect.Left;
  if (Format & DT_CENTER)
    origin = Rect.Left + (static_cast<std::int64_t>(Rect.Right) - Rect.Left - width) / 2;
  else if (Format & DT_RIGHT)
    origin = static_cast<std::int64_t>(Rect.Right) - width;

  TRect clip{0, 0, bitmap.Width(), bitmap.Height()};
  if (!(Format & DT_NOCLIP)) {
    clip.Left = std::max(clip.Left, Rect.Left);
    clip.Top = std::max(clip.Top, Rect.Top);
    clip.Right = std::min(clip.Right, Rect.Right);
    clip.Bottom = std::min(clip.Bottom, Rect.Bottom);
  }
  const int height = metrics.Height();
  // The height is returned even if nothing is visible, so callers can still step down by it.
  if (clip.Left >= clip.Right || clip.Top >= clip.Bottom) return height;

  const std::int64_t top = Rect.Top;
  const std::int64_t baseline = top + metrics.Ascent;
  const std::int32_t left32 = Clamp32(origin), right32 = Clamp32(origin + width);
  // The order is cells, glyphs, rules: filling later would paint over the text.
  if (brush.Style == TBrushStyle::bsSolid)
    bitmap.FillRect(TRect{left32, Clamp32(top), right32, Clamp32(top + height)}, clip, brush.Color);

  DrawGlyphs(origin, baseline, clip);

  auto drawRule = [&](int offset, int thickness) {
    // Offsets count downwards from the baseline.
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
  // This width has to follow the same tab rule as the loop below, or alignment, cells and
  // underline would not fit the glyphs.
  const std::int64_t width = expandTabs ? ExpandedTextWidth(Text) : metrics.TextWidth(Text);
  const TColor color = Font.Color;
  return TextLine(bitmap, metrics, glyphs, Font, Brush, Rect, Format, width,
                  [&](std::int64_t origin, std::int64_t baseline, const TRect& clip) {
                    std::int64_t pen = origin;
                    const int tabWidth = 8 * glyphs.AveCharWidth;
                    for (unsigned char c : Text) {
                      if (c == '\t' && expandTabs) {
                        // Stops count from the line's origin, not from Rect, so an aligned line
                        // keeps its measured width.
                        pen = NextTabStop(origin, pen, tabWidth);
                        continue;
                      }
                      const TGlyph& glyph = glyphs.Glyphs[c];
                      const std::int64_t x = pen + glyph.Left;
                      // The pen only moves right and no glyph reaches an em left of it: the rest
                      // lies right of the clip.
                      if (pen >= static_cast<std::int64_t>(clip.Right) + metrics.PixelSize) break;
                      // Glyphs without rows and those wholly left of the clip are not blended, but
                      // the pen still advances past them.
                      if (glyph.Rows > 0 && x + glyph.Width > clip.Left)
                        bitmap.BlendMask(Clamp32(x), Clamp32(baseline - glyph.Top), glyphs.Mask(glyph),
                                         glyph.Width, glyph.Rows, glyph.Width, color, clip);
                      pen += metrics.Advance[c];
                    }
                  });
}

// The qualifier is needed: inside the class the plain name would find this method again.
std::int64_t TCanvas::TextWidthUtf8(std::string_view Text) { return velto::TextWidthUtf8(Metrics(), Text); }

// Pens are counted from 0 because the origin is unknown until the width is: DrawTextUtf8 adds it
// afterwards.
std::int64_t TCanvas::LayOutUtf8(std::string_view Text, bool ExpandTabs) {
  const TFontMetrics& metrics = Metrics();
  const TGlyphSet& glyphs = Glyphs();
  const int tabWidth = 8 * glyphs.AveCharWidth;
  Placed.clear();
  std::int64_t pen = 0;
  for (std::size_t i = 0; i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      // ASCII as the measure takes it: the face's own glyph and advance.
      ++i;
      if (c == '\t' && ExpandTabs) {
        pen = NextTabStop(0, pen, tabWidth);
        continue;
      }
      const TGlyph& glyph = glyphs.Glyphs[c];
      Placed.push_back({pen, &glyph, glyphs.Mask(glyph)});
      pen += metrics.Advance[c];
    } else {
      // NextCodePoint moves i on, which is why this branch has no increment of its own. The info
      // may name a fallback face, so both image and advance come from it and not from metrics.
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
  // Fills Placed for the callback below; no other layout may run on this canvas in between.
  const std::int64_t width = LayOutUtf8(Text, (Format & DT_EXPANDTABS) != 0);
  const TColor color = Font.Color;
  return TextLine(bitmap, metrics, glyphs, Font, Brush, Rect, Format, width,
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
