#include "platform/classlib/canvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/font_metrics.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

constexpr std::uint32_t Flags = DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE | DT_WORDBREAK;
constexpr int Big = 100000;

std::unique_ptr<TBitmap> Picture(int W, int H, TPixelFormat Format = pf24bit) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(W, H);
  b->SetPixelFormat(Format);
  b->Canvas.Brush.Style = TBrushStyle::bsClear;
  return b;
}

// The bounding box of the pixels that are not Background; Right and Bottom inclusive.
struct TInk {
  int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1, Count = 0;
};
TInk InkOf(const TBitmap& B, TColor Background = clWhite) {
  TInk ink;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x)
      if (B.Pixel(x, y) != Background) {
        ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x);
        ink.Top = std::min(ink.Top, y), ink.Bottom = std::max(ink.Bottom, y);
        ++ink.Count;
      }
  return ink;
}

::testing::AssertionResult SamePicture(const TBitmap& A, const TBitmap& B) {
  for (int y = 0; y < A.Height(); ++y)
    for (int x = 0; x < A.Width(); ++x)
      if (A.Pixel(x, y) != B.Pixel(x, y))
        return ::testing::AssertionFailure() << "pixels differ at (" << x << ", " << y << "): " << std::hex
                                             << A.Pixel(x, y) << " and " << B.Pixel(x, y);
  return ::testing::AssertionSuccess();
}

TEST(Canvas, TextSitsAtTheTopAndIsAlignedWithinTheRectangle) {
  const TRect rect{40, 10, 240, 40};
  auto left = Picture(300, 60);
  left->Canvas.DrawText("HH", rect, Flags);
  const TFontMetrics& m = left->Canvas.Metrics();
  const int w = static_cast<int>(left->Canvas.TextWidth("HH"));
  const TInk ink = InkOf(*left);
  // H stands on the baseline, which lies an ascent below the rectangle's top.
  EXPECT_EQ(ink.Bottom, rect.Top + m.Ascent - 1);
  EXPECT_GT(ink.Top, rect.Top);
  EXPECT_GE(ink.Left, rect.Left);
  EXPECT_LT(ink.Right, rect.Left + w);

  struct TCase {
    std::uint32_t Align;
    int Start;  // where the line starts
  };
  const TCase cases[] = {{DT_RIGHT, rect.Right - w},
                         {DT_CENTER, rect.Left + (rect.Right - rect.Left - w) / 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Align);
    auto aligned = Picture(300, 60);
    EXPECT_EQ(aligned->Canvas.DrawText("HH", rect, Flags | c.Align), m.Height());
    auto placed = Picture(300, 60);
    placed->Canvas.DrawText("HH", TRect{c.Start, rect.Top, rect.Right, rect.Bottom}, Flags);
    EXPECT_TRUE(SamePicture(*aligned, *placed));
  }
}

TEST(Canvas, NothingIsDrawnOutsideTheRectangle) {
  const TRect rect{20, 10, 45, 18};
  auto clipped = Picture(120, 40);
  clipped->Canvas.DrawText("Hello World", rect, Flags);
  auto free = Picture(120, 40);
  free->Canvas.DrawText("Hello World", rect, Flags | DT_NOCLIP);
  const TInk inside = InkOf(*clipped), all = InkOf(*free);
  ASSERT_GT(inside.Count, 0);
  EXPECT_GE(inside.Left, rect.Left);
  EXPECT_GE(inside.Top, rect.Top);
  EXPECT_LT(inside.Right, rect.Right);
  EXPECT_LT(inside.Bottom, rect.Bottom);
  EXPECT_GE(all.Right, rect.Right);
  EXPECT_GE(all.Bottom, rect.Bottom);
  // Within the rectangle the clipped text is the same as the whole text.
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x)
      ASSERT_EQ(clipped->Pixel(x, y), free->Pixel(x, y)) << x << "," << y;
  // An empty or inverted rectangle shows nothing; a clip may leave the picture.
  auto none = Picture(120, 40);
  none->Canvas.DrawText("Hello", TRect{50, 10, 40, 30}, Flags);
  none->Canvas.DrawText("Hello", TRect{-Big, -Big, Big, -Big + 5}, Flags);
  EXPECT_EQ(InkOf(*none).Count, 0);
}

TEST(Canvas, SolidBrushFillsTheTextCellsOnlyAndClearBrushNothing) {
  const TRect rect{10, 10, 200, 50};
  auto solid = Picture(220, 60);
  solid->Canvas.Brush.Color = clYellow;
  solid->Canvas.Brush.Style = TBrushStyle::bsSolid;
  solid->Canvas.DrawText("Hi there", rect, Flags);
  const int w = static_cast<int>(solid->Canvas.TextWidth("Hi there"));
  const int h = solid->Canvas.TextHeight("Hi there");
  int yellow = 0;
  for (int y = 0; y < solid->Height(); ++y)
    for (int x = 0; x < solid->Width(); ++x) {
      const TColor c = solid->Pixel(x, y);
      const bool inCells = x >= rect.Left && x < rect.Left + w && y >= rect.Top && y < rect.Top + h;
      if (inCells)
        ASSERT_EQ(c >> 16, 0u) << x << "," << y;  // yellow, black, or a blend of them: no blue
      else
        ASSERT_EQ(c, clWhite) << x << "," << y;
      yellow += c == clYellow;
    }
  EXPECT_GT(yellow, w * h / 2);

  auto clear = Picture(220, 60);
  clear->Canvas.Brush.Color = clYellow;
  clear->Canvas.DrawText("Hi there", rect, Flags);
  for (int y = 0; y < clear->Height(); ++y)
    for (int x = 0; x < clear->Width(); ++x) {
      const TColor c = clear->Pixel(x, y);
      ASSERT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == (c >> 16)) << x << "," << y;  // greys only
    }
}

TEST(Canvas, GlyphsAreBlendedInTheFontColour) {
  auto b = Picture(200, 40);
  b->Canvas.Font.Color = clRed;
  b->Canvas.Font.Size = 12;
  b->Canvas.DrawText("Ledger", TRect{5, 5, 195, 35}, Flags);
  int red = 0, partial = 0;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TColor c = b->Pixel(x, y);
      if (c == clWhite) continue;
      ASSERT_EQ(c & 0xFF, 0xFFu);           // red channel stays full
      ASSERT_EQ((c >> 8) & 0xFF, c >> 16);  // green and blue fall together
      (c == clRed ? red : partial) += 1;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(partial, 20);  // anti-aliased edges
}

// Draws Pieces (text, offset from the line's start) one by one: what one DrawText of the whole text
// must give.
std::unique_ptr<TBitmap> Composed(const std::vector<std::pair<std::string, std::int64_t>>& Pieces) {
  auto b = Picture(400, 40);
  for (const auto& [text, offset] : Pieces)
    b->Canvas.DrawText(text, TRect{static_cast<std::int32_t>(10 + offset), 5, Big, Big},
                       DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
  return b;
}

TEST(Canvas, AmpersandsTabsAndLineBreaksStayOnOneLine) {
  TCanvas m;
  auto adv = [&](std::string_view s) { return m.TextWidth(s); };
  const std::int64_t tab = m.ExpandedTextWidth("\t");
  ASSERT_GT(tab, 0);
  EXPECT_EQ(tab % 8, 0);  // eight average character widths
  ASSERT_LT(adv("AB"), tab);
  EXPECT_EQ(m.ExpandedTextWidth("A\tB"), tab + adv("B"));

  struct TCase {
    const char* Text;
    std::uint32_t Format;
    std::vector<std::pair<std::string, std::int64_t>> Pieces;
  };
  const TCase cases[] = {
      {"R&D", Flags, {{"R", 0}, {"&", adv("R")}, {"D", adv("R&")}}},
      {"&&x", Flags, {{"&", 0}, {"&", adv("&")}, {"x", adv("&&")}}},
      {"A\tB", Flags, {{"A", 0}, {"B", tab}}},
      {"AB\t\tC", Flags, {{"AB", 0}, {"C", 2 * tab}}},
      // Without DT_EXPANDTABS the tab is a glyph like any other.
      {"A\tB", DT_NOPREFIX | DT_SINGLELINE, {{"A", 0}, {"\t", adv("A")}, {"B", adv("A\t")}}},
      // CR and LF are drawn as the font's glyphs and do not start a new line.
      {"A\r\nB", Flags, {{"A", 0}, {"\r", adv("A")}, {"\n", adv("A\r")}, {"B", adv("A\r\n")}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.Text)));
    auto whole = Picture(400, 40);
    whole->Canvas.DrawText(c.Text, TRect{10, 5, Big, Big}, c.Format | DT_NOCLIP);
    EXPECT_GT(InkOf(*whole).Count, 0);
    EXPECT_LT(InkOf(*whole).Bottom, 5 + m.TextHeight(c.Text));
    EXPECT_TRUE(SamePicture(*whole, *Composed(c.Pieces)));
  }
}

// Whether some row between the given limits is the font colour all across the line.
bool HasFullRow(const TBitmap& B, int Left, int Right, int FromY, int ToY) {
  for (int y = FromY; y < ToY; ++y) {
    bool full = true;
    for (int x = Left; x < Right && full; ++x) full = B.Pixel(x, y) == clBlack;
    if (full) return true;
  }
  return false;
}

TEST(Canvas, UnderlineAndStrikeOutCrossTheLine) {
  struct TCase {
    TFontStyle Style;
    bool Below;  // below the baseline, or above it
  };
  const TCase cases[] = {{TFontStyle::fsUnderline, true}, {TFontStyle::fsStrikeOut, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Style));
    const TRect rect{10, 5, 200, 35};
    auto plain = Picture(220, 40);
    auto styled = Picture(220, 40);
    styled->Canvas.Font.Style.Include(c.Style);
    plain->Canvas.DrawText("a b", rect, Flags);
    styled->Canvas.DrawText("a b", rect, Flags);
    const int w = static_cast<int>(plain->Canvas.TextWidth("a b"));
    const int baseline = rect.Top + plain->Canvas.Metrics().Ascent;
    const int from = c.Below ? baseline : rect.Top, to = c.Below ? rect.Bottom : baseline;
    EXPECT_FALSE(HasFullRow(*plain, rect.Left, rect.Left + w, from, to));
    EXPECT_TRUE(HasFullRow(*styled, rect.Left, rect.Left + w, from, to));
    EXPECT_FALSE(HasFullRow(*styled, rect.Left, rect.Left + w, c.Below ? rect.Top : baseline,
                            c.Below ? baseline : rect.Bottom));
  }
}

TEST(Canvas, PaletteDepthsTakeTheNearestEntryOfEveryBlend) {
  for (TPixelFormat format : {pf8bit, pf4bit, pf1bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    auto exact = Picture(120, 30);
    auto mapped = Picture(120, 30, format);
    for (TBitmap* b : {exact.get(), mapped.get()}) {
      b->Canvas.Font.Color = 0x3060C0;
      b->Canvas.Font.Size = 12;
      b->Canvas.DrawText("H T L", TRect{5, 5, 115, 30}, Flags);
    }
    const std::span<const TColor> palette = mapped->Palette();
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) {
        const TColor c = exact->Pixel(x, y);
        std::size_t best = 0;
        long bestD = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < palette.size(); ++i) {
          long d = 0;
          for (int s : {0, 8, 16}) {
            const long delta =
                static_cast<long>((c >> s) & 0xFF) - static_cast<long>((palette[i] >> s) & 0xFF);
            d += delta * delta;
          }
          if (d < bestD) bestD = d, best = i;
        }
        ASSERT_EQ(mapped->RawPixel(x, y), best) << x << "," << y;
      }
  }
}

TEST(Canvas, MeasuringCanvasCannotDraw) {
  TCanvas measuring;
  EXPECT_GT(measuring.TextWidth("Hello"), 0);
  EXPECT_THROW(measuring.DrawText("Hello", TRect{0, 0, 10, 10}, Flags), Exception);
  EXPECT_THROW(measuring.DrawTextUtf8("Łódź", TRect{0, 0, 10, 10}, Flags), Exception);
}

// Latin beyond Windows-1252, Greek, Hebrew and ideographs, which the Arial stand-in lacks and a
// fallback face draws.
constexpr const char* Wide = "Łódź Αθήνα דוד 東京都";

TEST(CanvasUtf8, EveryCharacterAdvancesByItsGlyphOfAdvanceAndTheInkStaysInTheBox) {
  auto line = Picture(400, 40);
  line->Canvas.Font.Name = "Arial";
  line->Canvas.Font.Size = 12;
  const TFontMetrics& m = line->Canvas.Metrics();
  ASSERT_NE(GlyphOf(m, U'東').Metrics, &m) << "no fallback face for the ideographs";
  const TRect rect{10, 5, 390, 35};
  EXPECT_EQ(line->Canvas.DrawTextUtf8(Wide, rect, Flags), m.Height());

  // Each character drawn on its own where the sum of the advances before it puts it.
  auto single = Picture(400, 40);
  single->Canvas.Font = line->Canvas.Font;
  std::int64_t pen = rect.Left;
  const std::string_view text = Wide;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = NextCodePoint(text, i);
    single->Canvas.DrawTextUtf8(text.substr(start, i - start),
                                TRect{static_cast<int>(pen), rect.Top, rect.Right, rect.Bottom}, Flags);
    pen += c < 0x80 ? m.Advance[c] : GlyphOf(m, c).Advance;
  }
  EXPECT_TRUE(SamePicture(*line, *single));
  const std::int64_t width = pen - rect.Left;
  EXPECT_EQ(width, TextWidthUtf8(m, Wide));
  EXPECT_EQ(line->Canvas.TextWidthUtf8(Wide), width);
  EXPECT_EQ(line->Canvas.ExpandedTextWidthUtf8(Wide), width);

  // The ink lies in the text's cells and fills them to their end: the last ideograph is no more
  // than its side bearing short of it.
  const TInk ink = InkOf(*line);
  EXPECT_GE(ink.Left, rect.Left);
  EXPECT_LE(ink.Right, rect.Left + width - 1);
  EXPECT_GE(ink.Right, rect.Left + width - 1 - GlyphOf(m, U'都').Advance / 4);
  EXPECT_GE(ink.Top, rect.Top);
  EXPECT_LE(ink.Bottom, rect.Top + m.Height() - 1);

  // The ideographs stand on the face's baseline, an ascent below the top, as its own glyphs do:
  // they reach a little below it, within the face's descent.
  auto ideographs = Picture(400, 40);
  ideographs->Canvas.Font = line->Canvas.Font;
  ideographs->Canvas.DrawTextUtf8("東京都", rect, Flags);
  const TInk cjk = InkOf(*ideographs);
  EXPECT_GE(cjk.Bottom, rect.Top + m.Ascent);
  EXPECT_LT(cjk.Bottom, rect.Top + m.Height());
  EXPECT_GE(cjk.Top, rect.Top);
}

TEST(CanvasUtf8, DrawsWindows1252TextAsDrawTextDoes) {
  struct TCase {
    const char* Name;
    std::uint32_t Format;
    TRect Rect;
    bool Solid;
    TFontStyles Style;
  };
  const TCase cases[] = {
      {"left", Flags, {10, 5, 290, 35}, false, {}},
      {"right on a solid brush", Flags | DT_RIGHT, {10, 5, 290, 35}, true, {}},
      {"centred, underlined and struck out",
       Flags | DT_CENTER,
       {10, 5, 290, 35},
       false,
       {TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}},
      {"clipped", Flags, {30, 12, 90, 22}, true, {TFontStyle::fsUnderline}},
      {"tabs drawn as glyphs", DT_SINGLELINE | DT_NOPREFIX, {10, 5, 290, 35}, false, {}},
  };
  const std::string cp1252 = "M\xFCller & Co\t\x80 12\r\n\xDF";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto eight = Picture(300, 40), utf8 = Picture(300, 40);
    for (TBitmap* b : {eight.get(), utf8.get()}) {
      b->Canvas.Font.Name = "Times New Roman";
      b->Canvas.Font.Size = 11;
      b->Canvas.Font.Style = c.Style;
      b->Canvas.Brush.Color = clYellow;
      b->Canvas.Brush.Style = c.Solid ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
    }
    eight->Canvas.DrawText(cp1252, c.Rect, c.Format);
    utf8->Canvas.DrawTextUtf8(Cp1252ToUtf8(cp1252), c.Rect, c.Format);
    EXPECT_TRUE(SamePicture(*eight, *utf8));
    EXPECT_GT(InkOf(*utf8).Count, 0);
  }
}

TEST(CanvasUtf8, BrushUnderlineAndTabsSpanTheWholeWideLine) {
  const TRect rect{10, 5, 390, 35};
  auto plain = Picture(400, 40), styled = Picture(400, 40);
  for (TBitmap* b : {plain.get(), styled.get()}) {
    b->Canvas.Font.Name = "Arial";
    b->Canvas.Font.Size = 12;
    b->Canvas.Brush.Color = clYellow;
    b->Canvas.Brush.Style = TBrushStyle::bsSolid;
  }
  styled->Canvas.Font.Style.Include(TFontStyle::fsUnderline);
  const std::string text = std::string("\t") + Wide;
  plain->Canvas.DrawTextUtf8(text, rect, Flags);
  styled->Canvas.DrawTextUtf8(text, rect, Flags);
  const TFontMetrics& m = plain->Canvas.Metrics();
  const std::int64_t width = plain->Canvas.ExpandedTextWidthUtf8(text);
  // A tab at the start moves to the first tab stop, the rest follows it.
  EXPECT_GT(width, TextWidthUtf8(m, text));
  EXPECT_EQ(width - plain->Canvas.ExpandedTextWidthUtf8("\t"), TextWidthUtf8(m, Wide));
  const int right = rect.Left + static_cast<int>(width);
  // The brush fills the line's cells exactly.
  EXPECT_EQ(plain->Pixel(rect.Left, rect.Top), clYellow);
  EXPECT_EQ(plain->Pixel(right - 1, rect.Top + m.Height() - 1), clYellow);
  EXPECT_EQ(plain->Pixel(right, rect.Top), clWhite);
  EXPECT_EQ(plain->Pixel(rect.Left, rect.Top + m.Height()), clWhite);
  EXPECT_EQ(plain->Pixel(rect.Left - 1, rect.Top), clWhite);
  // The underline, below the baseline, runs from the tab's empty start to the end of the line.
  EXPECT_TRUE(HasFullRow(*styled, rect.Left, right, rect.Top + m.Ascent, rect.Top + m.Height()));
  EXPECT_FALSE(HasFullRow(*plain, rect.Left, right, rect.Top + m.Ascent, rect.Top + m.Height()));
}

// A sequence cut short gives one replacement character a byte, as the measure counts them.
TEST(CanvasUtf8, ABrokenByteIsDrawnAsTheReplacementCharacter) {
  auto broken = Picture(200, 30), replaced = Picture(200, 30);
  broken->Canvas.DrawTextUtf8(
      "a\xFF\xE6\x9D"
      "b",
      TRect{5, 5, 195, 30}, Flags);
  replaced->Canvas.DrawTextUtf8("a\uFFFD\uFFFD\uFFFDb", TRect{5, 5, 195, 30}, Flags);
  EXPECT_TRUE(SamePicture(*broken, *replaced));
  EXPECT_EQ(broken->Canvas.ExpandedTextWidthUtf8("a\xFF\xE6\x9D"
                                                 "b"),
            broken->Canvas.ExpandedTextWidthUtf8("a\uFFFD\uFFFD\uFFFDb"));
}

// Pages may be drawn on several threads: the glyphs they share are rendered once and read by all.
TEST(CanvasUtf8, ThreadsDrawingTheSameTextGetTheSamePicture) {
  auto reference = Picture(400, 40);
  reference->Canvas.Font.Size = 13;
  std::vector<std::unique_ptr<TBitmap>> pictures;
  for (int t = 0; t < 4; ++t) pictures.push_back(Picture(400, 40));
  std::vector<std::thread> threads;
  for (auto& picture : pictures)
    threads.emplace_back([&picture] {
      picture->Canvas.Font.Size = 13;
      for (int i = 0; i < 20; ++i)
        picture->Canvas.DrawTextUtf8("Москва 北京 上海 广州 ₪ ₹", TRect{5, 5, 395, 35}, Flags);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 20; ++i)
    reference->Canvas.DrawTextUtf8("Москва 北京 上海 广州 ₪ ₹", TRect{5, 5, 395, 35}, Flags);
  for (const auto& picture : pictures) EXPECT_TRUE(SamePicture(*reference, *picture));
}

}  // namespace
}  // namespace velto
