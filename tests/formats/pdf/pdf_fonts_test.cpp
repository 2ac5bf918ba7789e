/*
 * Checks which standard PDF font name the exporter picks, given either a generic family with style
 * flags or a whole TFont, and the exact text it generates for an embedded font's ToUnicode CMap
 * and widths array. The tests share no state and can run in any order. Expected strings are
 * compared to the byte, so a change in spacing or line ends in the generated text fails here.
 */
#include "formats/pdf/pdf_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace velto {
namespace {

// Covers the full product of three families, bold and italic: twelve names. The suffixes differ by
// family, since Times has "-Roman" when plain and "Italic" where the other two have "Oblique".
TEST(PDFFonts, StandardFontsByFamilyAndStyle) {
  using enum TGenericFamily;
  struct TCase {
    TGenericFamily Generic;
    bool Bold, Italic;
    const char* Standard;
  };
  const TCase cases[] = {
      {SansSerif, false, false, "Helvetica"},        {SansSerif, true, false, "Helvetica-Bold"},
      {SansSerif, false, true, "Helvetica-Oblique"}, {SansSerif, true, true, "Helvetica-BoldOblique"},
      {Serif, false, false, "Times-Roman"},          {Serif, true, false, "Times-Bold"},
      {Serif, false, true, "Times-Italic"},          {Serif, true, true, "Times-BoldItalic"},
      {Monospace, false, false, "Courier"},          {Monospace, true, false, "Courier-Bold"},
      {Monospace, false, true, "Courier-Oblique"},   {Monospace, true, true, "Courier-BoldOblique"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TPDFFonts::StandardFont(c.Generic, c.Bold, c.Italic), c.Standard) << c.Standard;
}

TEST(PDFFonts, FontFamilyFollowsTheFaceTheRunIsMeasuredIn) {
  using S = TFontStyle;
  struct TCase {
    const char* Face;
    TFontStyles Style;
    const char* Standard;
  };
  const TCase cases[] = {
      {"Courier New", {S::fsBold}, "Courier-Bold"},
      {"Arial", {}, "Helvetica"},
      {"Times New Roman", {S::fsBold}, "Times-Bold"},
      // Faces that no name test knows are shown in the kind of face they are measured in.
      {"Helvetica", {}, "Helvetica"},
      {"Verdana", {}, "Helvetica"},
      {"MS Sans Serif", {S::fsBold}, "Helvetica-Bold"},
      {"Georgia", {}, "Times-Roman"},
      {"No Such Face 123", {}, "Helvetica"},  // the default face is a sans-serif one
      // Italic counts; underline and strike-out do not.
      {"Arial", {S::fsItalic, S::fsUnderline, S::fsStrikeOut}, "Helvetica-Oblique"},
      {"Times New Roman", {S::fsBold, S::fsItalic}, "Times-BoldItalic"},
      {"Courier New", {S::fsItalic}, "Courier-Oblique"},
  };
  // The size is the same in every case, so only the face and the style can change the name.
  for (const TCase& c : cases)
    EXPECT_EQ(TPDFFonts::FontFamily(test::MakeFont(c.Face, 10, c.Style)), c.Standard) << c.Face;
}

TEST(PDFEmbeddedFontObjects, ToUnicodeCMapMapsEachCidToItsUTF16) {
  // Four glyphs give only three bfchar entries, because CID 0 has an empty text and is skipped.
  // U+1F600 less 0x10000 is 0xF600, whose upper and lower ten bits give D83D and DE00.
  const std::vector<TCidGlyph> glyphs = {
      {0, 750, ""},                   // the missing glyph stands for no character
      {1, 556, "\xC5\x81"},           // U+0141
      {2, 1000, "\xE6\x9D\xB1"},      // U+6771
      {3, 1200, "\xF0\x9F\x98\x80"},  // U+1F600, a surrogate pair
  };
  EXPECT_EQ(ToUnicodeCMap(glyphs),
            "/CIDInit /ProcSet findresource begin\n"
            "12 dict begin\n"
            "begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n"
            "/CMapType 2 def\n"
            "1 begincodespacerange\n"
            "<0000> <FFFF>\n"
            "endcodespacerange\n"
            "3 beginbfchar\n"
            "<0001> <0141>\n"
            "<0002> <6771>\n"
            "<0003> <D83DDE00>\n"
            "endbfchar\n"
            "endcmap\n"
            "CMapName currentdict /CMap defineresource pop\n"
            "end\n"
            "end\n");

  // A block holds at most a hundred entries.
  std::vector<TCidGlyph> many;
  // All 150 CIDs map to the same letter, so repeated texts must each keep their own entry.
  for (std::uint16_t cid = 1; cid <= 150; ++cid) many.push_back({cid, 500, "a"});
  const std::string cmap = ToUnicodeCMap(many);
  EXPECT_NE(cmap.find("endcodespacerange\n100 beginbfchar\n<0001> <0061>\n"), std::string::npos);
  // CIDs are written in hex: 0064 is 100, the last of the full block, and 0065 is 101, the first
  // of the remaining 50.
  EXPECT_NE(cmap.find("<0064> <0061>\nendbfchar\n50 beginbfchar\n<0065> <0061>\n"), std::string::npos);
}

TEST(PDFEmbeddedFontObjects, WidthsArrayGroupsConsecutiveCids) {
  struct TCase {
    std::vector<TCidGlyph> Glyphs;
    const char* Expected;
  };
  // Each list is preceded by its first CID, so 1234 and 1235 share one while 0 and 40000 stand
  // alone. Unlike in the CMap, CID 0 keeps its entry here.
  const TCase cases[] = {
      {{}, "[ ]"},
      {{{0, 750, ""}, {1, 556, "A"}, {2, 278, " "}}, "[ 0 [ 750 556 278 ] ]"},
      // CJK CIDs keep the face's numbers: gaps between them start a new list.
      {{{0, 1000, ""}, {1234, 1000, "x"}, {1235, 920, "y"}, {40000, 1000, "z"}},
       "[ 0 [ 1000 ] 1234 [ 1000 920 ] 40000 [ 1000 ] ]"},
  };
  for (const TCase& c : cases) EXPECT_EQ(WidthsArray(c.Glyphs), c.Expected);
}

}  // namespace
}  // namespace velto
