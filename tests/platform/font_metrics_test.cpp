#include "platform/classlib/font_metrics.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/classlib/canvas.h"

namespace velto {
namespace {

TEST(FontMetrics, PixelSizeIsMulDivRounded) {
  struct {
    int Points, Pixels;
  } cases[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {1, 1}, {1000, 1333}};
  for (auto& c : cases) EXPECT_EQ(FontPixelSize(c.Points), c.Pixels) << c.Points;
}

TEST(FontMetrics, CommonFacesResolveToMetricCompatibleFaces) {
  struct {
    const char* Name;
    bool Bold, Italic;
    const char* File;
  } cases[] = {
      {"Arial", false, false, "LiberationSans-Regular.ttf"},
      {"Arial", true, false, "LiberationSans-Bold.ttf"},
      {"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
      {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
      {"Courier New", false, false, "LiberationMono-Regular.ttf"},
  };
  for (auto& c : cases) {
    std::string file = FontFileOf(c.Name, c.Bold, c.Italic);
    EXPECT_NE(file.find(c.File), std::string::npos) << c.Name << ": " << file;
  }
}

TEST(FontMetrics, WidthsAreSummedWholePixelAdvances) {
  const TFontMetrics& arial = GetFontMetrics("Arial", 10, false, false);
  EXPECT_EQ(arial.PixelSize, 13);
  EXPECT_EQ(arial.TextWidth(""), 0);
  EXPECT_EQ(arial.TextWidth("ab"), arial.Advance['a'] + arial.Advance['b']);
  EXPECT_GT(arial.Advance['W'], arial.Advance['i']);
  // Courier New is monospaced: every printable character advances alike.
  const TFontMetrics& mono = GetFontMetrics("Courier New", 10, false, false);
  EXPECT_EQ(mono.TextWidth("iiii"), mono.TextWidth("WWWW"));
  // The euro sign of Windows-1252 has a glyph.
  EXPECT_GT(arial.Advance[0x80], 0);
  // The same request gives the same cached entry.
  EXPECT_EQ(&arial, &GetFontMetrics("Arial", 10, false, false));
}

TEST(FontMetrics, LineHeightIsWindowsAscentPlusDescent) {
  // Liberation Sans: usWinAscent 1854, usWinDescent 434 of 2048 units.
  const TFontMetrics& arial = GetFontMetrics("Arial", 10, false, false);
  EXPECT_EQ(arial.Ascent, 12);  // 11.77
  EXPECT_EQ(arial.Descent, 3);  // 2.75
  EXPECT_EQ(arial.Height(), 15);
}

TEST(FontMetrics, UnknownFacesFallBackToTheDefaultFace) {
  const TFontMetrics& unknown = GetFontMetrics("No Such Face 123", 10, false, false);
  EXPECT_GT(unknown.Height(), 0);
  EXPECT_GT(unknown.TextWidth("abc"), 0);
  const TFontMetrics& empty = GetFontMetrics("", 10, false, false);
  EXPECT_GT(empty.Height(), 0);
}

TEST(FontMetrics, NamesOfOneFaceShareItsFaceAndTables) {
  // A recording may name thousands of faces that the machine lacks: each falls back to the default
  // face, which is loaded once, not once per name.
  const TFontMetrics& a = GetFontMetrics("No Such Face One", 10, false, false);
  const TFontMetrics& b = GetFontMetrics("No Such Face Two", 10, false, false);
  EXPECT_EQ(a.Face, b.Face);
  EXPECT_EQ(&a, &b);
  EXPECT_NE(GetFontMetrics("No Such Face Two", 10, true, false).Face, b.Face);  // the bold face is another
}

TEST(FontMetrics, FacesBelongToAGenericFamily) {
  using enum TGenericFamily;
  struct {
    const char* Name;
    bool Italic;
    TGenericFamily Generic;
  } cases[] = {
      // Monospace by fontconfig's spacing, whatever the face's serifs.
      {"Courier New", false, Monospace},
      {"Nimbus Mono PS", true, Monospace},
      // The PANOSE serif style of Liberation and DejaVu faces.
      {"Arial", false, SansSerif},
      {"Times New Roman", true, Serif},
      {"DejaVu Serif", false, Serif},
      {"Verdana", false, SansSerif},
      // URW's faces declare neither: fontconfig's rules name their generic family.
      {"Nimbus Roman", false, Serif},
      {"Helvetica", false, SansSerif},
      {"No Such Face 123", false, SansSerif},  // the default face
  };
  for (auto& c : cases)
    EXPECT_EQ(GetFontMetrics(c.Name, 10, false, c.Italic).Generic, c.Generic)
        << c.Name << ": " << FontFileOf(c.Name, false, c.Italic);
}

TEST(FontMetrics, RulesAndNaturalWidthsAreInEms) {
  // Liberation Sans: underline centre 142 and thickness 150, strike-out top 530 and size 102, of
  // 2048 units; "W" advances 1933 units unhinted.
  const TFontMetrics& arial = GetFontMetrics("Arial", 10, false, false);
  EXPECT_NEAR(arial.UnderlineOffset, 142.0 / 2048, 1e-6);
  EXPECT_NEAR(arial.UnderlineThickness, 150.0 / 2048, 1e-6);
  EXPECT_NEAR(arial.StrikeOutOffset, (530 - 51) / 2048.0, 1e-6);
  EXPECT_NEAR(arial.StrikeOutThickness, 102.0 / 2048, 1e-6);
  EXPECT_NEAR(arial.NaturalWidth("WW"), 2 * 1933.0 / 2048, 1e-4);
  // Unhinted widths do not depend on the size; hinted ones are whole pixels.
  EXPECT_NEAR(GetFontMetrics("Arial", 11, false, false).NaturalWidth("Total due"),
              arial.NaturalWidth("Total due"), 1e-4);
  EXPECT_EQ(arial.NaturalWidth(""), 0);
}

TEST(FontMetrics, CharactersAFaceLacksComeFromAFaceThatHasThem) {
  const TFontMetrics& arial = GetFontMetrics("Arial", 10, false, false);
  const TFontMetrics& bold = GetFontMetrics("Arial", 10, true, false);
  struct TCase {
    char32_t CodePoint;
    bool OwnFace;  // Liberation Sans has it
  };
  // Polish, Greek, Cyrillic and Hebrew are in Liberation Sans; the CJK ideographs and kana are not.
  for (const TCase c : {TCase{0x0141, true}, {0x03A9, true}, {0x0416, true}, {0x05D0, true},
                        {0x6771, false}, {0x3042, false}}) {
    SCOPED_TRACE(static_cast<unsigned>(c.CodePoint));
    const TGlyphInfo& g = GlyphOf(arial, c.CodePoint);
    EXPECT_NE(g.Index, 0u);
    EXPECT_GT(g.Advance, 0);
    EXPECT_EQ(g.Metrics == &arial, c.OwnFace) << FaceFileOf(*g.Metrics).File;
    EXPECT_EQ(g.Metrics->PixelSize, arial.PixelSize);
    EXPECT_EQ(&GlyphOf(arial, c.CodePoint), &g);  // found once
    // A bold run draws from a bold face.
    EXPECT_TRUE(FaceFileOf(*GlyphOf(bold, c.CodePoint).Metrics).Bold);
  }
  // An ideograph is a square: about one em wide in the fallback face.
  EXPECT_NEAR(GlyphOf(arial, 0x6771).NaturalAdvance, 1.0, 0.01);
  // A character no face has keeps the face's own missing glyph; so do controls.
  for (char32_t none : {char32_t(0x10FFFD), char32_t(0x9F)}) {
    const TGlyphInfo& g = GlyphOf(arial, none);
    EXPECT_EQ(g.Metrics, &arial);
    EXPECT_EQ(g.Index, 0u);
  }
}

TEST(FontMetrics, Utf8WidthsSumTheDrawingFacesAdvances) {
  const TFontMetrics& arial = GetFontMetrics("Arial", 10, false, false);
  // ASCII and the Windows-1252 letters measure as in Windows-1252.
  EXPECT_EQ(TextWidthUtf8(arial, "Caf\xC3\xA9 du march\xC3\xA9"), arial.TextWidth("Caf\xE9 du march\xE9"));
  EXPECT_NEAR(NaturalWidthUtf8(arial, "Caf\xC3\xA9"), arial.NaturalWidth("Caf\xE9"), 1e-6);
  // "Tokyo \u6771\u4EAC": the ideographs from the fallback face.
  EXPECT_EQ(TextWidthUtf8(arial, "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC"),
            arial.TextWidth("Tokyo ") + GlyphOf(arial, 0x6771).Advance + GlyphOf(arial, 0x4EAC).Advance);
  // A byte that is not UTF-8 counts as U+FFFD.
  EXPECT_EQ(TextWidthUtf8(arial, "a\xFF"), arial.Advance['a'] + GlyphOf(arial, 0xFFFD).Advance);
  EXPECT_EQ(TextWidthUtf8(arial, ""), 0);
}

TEST(Canvas, FollowsItsFont) {
  TCanvas canvas;
  canvas.Font.Name = "Arial";
  canvas.Font.Size = 10;
  std::int64_t small = canvas.TextWidth("Total");
  canvas.Font.Size = 20;
  EXPECT_GT(canvas.TextWidth("Total"), small);
  canvas.Font.Style.Include(TFontStyle::fsBold);
  EXPECT_EQ(&canvas.Metrics(), &GetFontMetrics("Arial", 20, true, false));
}

// Prints the figures of a few faces, for the record.
TEST(FontMetrics, Figures) {
  for (const char* face : {"Arial", "Times New Roman", "Courier New"})
    for (int size : {8, 10, 12}) {
      const TFontMetrics& m = GetFontMetrics(face, size, false, false);
      std::printf("%-16s %2d pt: line %2d px, \"Total\" %3lld px, \"Sales report 2026\" %3lld px\n", face,
                  size, m.Height(), static_cast<long long>(m.TextWidth("Total")),
                  static_cast<long long>(m.TextWidth("Sales report 2026")));
    }
}

}  // namespace
}  // namespace velto
