// Subsets of faces for embedding: a TrueType face renumbers its glyphs, a CID-keyed CFF face in a
// collection keeps its CIDs, and a file that is no such face is an error naming face and file.
#include "platform/classlib/font_subset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

// The face that draws CodePoint for a run in Name.
TGlyphInfo GlyphFor(const char* Name, char32_t CodePoint) {
  return GlyphOf(GetFontMetrics(Name, 10, false, false), CodePoint);
}

TEST(FontSubset, ATrueTypeSubsetHoldsTheGlyphsAskedForRenumbered) {
  const TGlyphInfo a = GlyphFor("Arial", U'\u0141'), b = GlyphFor("Arial", U'\u03A9');
  ASSERT_EQ(a.Metrics->Face, b.Metrics->Face);
  const TFaceFile face = FaceFileOf(*a.Metrics);
  const TFaceDescription d = DescribeFace(face);
  EXPECT_EQ(d.Outlines, TOutlineKind::TrueType);
  EXPECT_EQ(d.UnitsPerEm, 2048);
  EXPECT_GT(d.Ascent, 0);
  EXPECT_LT(d.Descent, 0);

  const std::uint32_t glyphs[] = {b.Index, a.Index};
  const TFontSubset subset = SubsetFace(face, glyphs);
  ASSERT_EQ(subset.NewGlyphs.size(), 2u);
  // Glyph 0 stays first; the others follow in their old order.
  EXPECT_EQ(subset.NewGlyphs[0], a.Index < b.Index ? 2u : 1u);
  EXPECT_EQ(subset.NewGlyphs[1], a.Index < b.Index ? 1u : 2u);
  EXPECT_EQ(subset.Program.substr(0, 4), std::string("\0\1\0\0", 4));  // a TrueType file

  // Read back, the subset holds three glyphs and is a small part of the face.
  test::TTempDir dir;
  test::WriteFile(dir.File("subset.ttf"), subset.Program);
  const TFaceDescription back = DescribeFace({dir.File("subset.ttf"), 0, "subset", false, false, nullptr});
  EXPECT_EQ(back.GlyphCount, 3);
  EXPECT_LT(subset.Program.size(), std::filesystem::file_size(face.File) / 20);
}

TEST(FontSubset, ACidKeyedCffSubsetKeepsItsCids) {
  const TGlyphInfo east = GlyphFor("Arial", U'\u6771'), kana = GlyphFor("Arial", U'\u3042');
  const TFaceFile face = FaceFileOf(*east.Metrics);
  if (face.File.find(".ttc") == std::string::npos && face.File.find(".otf") == std::string::npos)
    GTEST_SKIP() << "no CFF face draws U+6771 here: " << face.File;
  const TFaceDescription d = DescribeFace(face);
  ASSERT_EQ(d.Outlines, TOutlineKind::Cff);
  ASSERT_TRUE(d.CidKeyed);
  EXPECT_EQ(d.Registry + "-" + d.Ordering, "Adobe-Identity");
  ASSERT_EQ(d.Cids.size(), static_cast<std::size_t>(d.GlyphCount));

  const std::uint32_t glyphs[] = {east.Index, kana.Index};
  // SubsetFace itself checks that each glyph's CID survived; here the program is a bare CFF
  // (major version 1, header size 4), far smaller than the face.
  const TFontSubset subset = SubsetFace(face, glyphs);
  EXPECT_EQ(subset.Outlines, TOutlineKind::Cff);
  ASSERT_GE(subset.Program.size(), 4u);
  EXPECT_EQ(subset.Program[0], 1);
  EXPECT_EQ(subset.Program[2], 4);
  EXPECT_LT(subset.Program.size(), 20'000u);
}

TEST(FontSubset, AFileThatIsNoSfntFaceIsAnErrorNamingFaceAndFile) {
  test::TTempDir dir;
  test::WriteFile(dir.File("text.ttf"), "no font at all");
  const std::string files[] = {
      "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",  // a Type 1 face
      dir.File("text.ttf"),
      dir.File("gone.ttf"),
  };
  const std::uint32_t glyphs[] = {1};
  for (const std::string& file : files) {
    if (file.find("type1") != std::string::npos && !std::filesystem::exists(file)) continue;
    const TFaceFile face{file, 0, "SomeFace-Bold", true, false, nullptr};
    for (int subset = 0; subset < 2; ++subset) {
      try {
        if (subset)
          SubsetFace(face, glyphs);
        else
          DescribeFace(face);
        ADD_FAILURE() << "no error for " << file;
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("SomeFace-Bold"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      }
    }
  }
  // A glyph the face does not have.
  const TFaceFile arial = FaceFileOf(GetFontMetrics("Arial", 10, false, false));
  const std::uint32_t beyond[] = {1'000'000};
  EXPECT_THROW(SubsetFace(arial, beyond), Exception);
}

}  // namespace
}  // namespace velto
