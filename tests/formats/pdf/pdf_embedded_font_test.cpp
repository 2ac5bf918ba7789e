// Runs beyond Windows-1252 in the PDF writer: the objects of their embedded fonts, the text they
// show, and the reports whose texts fit, which give the same file in both text encodings.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/text_encoding.h"
#include "formats/pdf/pdf_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::ReadFile;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TRun;
using test::TTempDir;

TRun TextRun(std::string Text, TFont Font = test::MakeFont("Arial", 10)) {
  TRun r;
  r.X = 100;
  r.Y = 100;
  r.Text = std::move(Text);
  r.Font = std::move(Font);
  return r;
}

// The lines of object N, from "N 0 obj" to "endobj", both included.
std::string ObjectText(const std::string& File, std::int64_t N) {
  const std::string head = "\r\n" + std::to_string(N) + " 0 obj\r\n";
  const std::size_t at = File.find(head);
  if (at == std::string::npos) return {};
  const std::size_t end = File.find("endobj\r\n", at);
  return File.substr(at + 2, end + 8 - at - 2);
}

// The module takes texts in Encoding while it lives; the PDF options are the defaults with a fixed
// date.
class TEncodingScope {
 public:
  explicit TEncodingScope(TTextEncoding Encoding) { SetTextEncoding(Encoding); }
  ~TEncodingScope() { SetTextEncoding(TTextEncoding::Windows1252); }
};

class PDFEmbeddedFont : public ::testing::Test {
 protected:
  void SetUp() override {
    TPDFFilterOptions& o = *VeltoFilters().PDFOptions;
    Saved = o;
    o.Creator = o.Author = "TVeltoFilters";
    o.Title.clear();
    o.Keywords.clear();
    o.Subject.clear();
    o.CreationDate = "20260102";
    o.Compress = false;  // the bytes checked here are those of the uncompressed file
  }
  void TearDown() override { *VeltoFilters().PDFOptions = Saved; }

  std::string Export(const std::vector<TPage>& Pages, TTextEncoding Encoding,
                     const std::string& Name = "r.pdf") {
    TEncodingScope scope(Encoding);
    TPDFFilter filter(Dir.File(Name));
    RunJob(filter, Pages);
    return ReadFile(Dir.File(Name));
  }

  TTempDir Dir;
  TPDFFilterOptions Saved;
};

TEST_F(PDFEmbeddedFont, ARunBeyondWindows1252GetsAType0FontOfItsFace) {
  // "Łódź" in Arial (Liberation Sans): four glyphs, CIDs 1 to 4 in order of first use. Objects:
  // node 4, page 5, content 6, length 7, procedure set 8, resources 9, then the embedded font's
  // six from 10; no standard font, as no run shows Windows-1252 text.
  const std::string file = Export({{TextRun("\xC5\x81\xC3\xB3\x64\xC5\xBA")}}, TTextEncoding::Utf8);
  EXPECT_EQ(ObjectText(file, 9),
            "9 0 obj\r\n<<\r\n/Font << /E0 10 0 R >>\r\n/ProcSet 8 0 R\r\n>>\r\nendobj\r\n");
  EXPECT_NE(
      file.find("\r\nstream\r\nBT\r\n1 0 0 1 28 804 Tm\r\n/E0 10 Tf\r\n<0001000200030004> Tj\r\nET\r\n"),
      std::string::npos);
  EXPECT_EQ(file.find("/Type1"), std::string::npos);

  const std::string type0 = ObjectText(file, 10);
  EXPECT_TRUE(std::regex_match(type0, std::regex("10 0 obj\r\n<< /Type /Font /Subtype /Type0 \r\n"
                                                 "/BaseFont /[A-Z]{6}\\+LiberationSans \r\n"
                                                 "/Encoding /Identity-H \r\n"
                                                 "/DescendantFonts \\[ 11 0 R \\] \r\n"
                                                 "/ToUnicode 14 0 R >>\r\nendobj\r\n")))
      << type0;
  const std::string tag = type0.substr(type0.find("/BaseFont /") + 11, 6);
  const std::string cidFont = ObjectText(file, 11);
  EXPECT_TRUE(std::regex_match(cidFont, std::regex("11 0 obj\r\n<< /Type /Font /Subtype /CIDFontType2 \r\n"
                                                   "/BaseFont /" +
                                                   tag +
                                                   "\\+LiberationSans \r\n"
                                                   "/CIDSystemInfo << /Registry \\(Adobe\\) /Ordering "
                                                   "\\(Identity\\) /Supplement 0 >> \r\n"
                                                   "/FontDescriptor 12 0 R \r\n"
                                                   "/W \\[ 1 \\[ [0-9]+ 556 556 500 \\] \\] \r\n"
                                                   "/CIDToGIDMap 15 0 R \r\n>>\r\nendobj\r\n")))
      << cidFont;
  const std::string descriptor = ObjectText(file, 12);
  EXPECT_TRUE(
      std::regex_match(descriptor, std::regex("12 0 obj\r\n<< /Type /FontDescriptor \r\n"
                                              "/FontName /" +
                                              tag +
                                              "\\+LiberationSans \r\n"
                                              "/Flags 4 /FontBBox \\[ -?[0-9]+ -[0-9]+ [0-9]+ [0-9]+ \\] \r\n"
                                              "/ItalicAngle 0.00 /Ascent 905 /Descent -212 "
                                              "/CapHeight 688 /StemV 95 \r\n"
                                              "/FontFile2 13 0 R >>\r\nendobj\r\n")))
      << descriptor;
  EXPECT_TRUE(std::regex_search(ObjectText(file, 13),
                                std::regex("^13 0 obj\r\n<< /Length ([0-9]+) /Length1 \\1 >>")));
  EXPECT_NE(ObjectText(file, 14).find(
                "4 beginbfchar\n<0001> <0141>\n<0002> <00F3>\n<0003> <0064>\n<0004> <017A>\n"),
            std::string::npos);
  // CIDs 0 to 4 to the subset's glyphs: the missing glyph first, then the four in glyph order.
  EXPECT_TRUE(
      std::regex_search(ObjectText(file, 15), std::regex("^15 0 obj\r\n<< /Length 10 >>\r\nstream\r\n")));
}

TEST_F(PDFEmbeddedFont, WithEveryFontEmbeddedAWindows1252RunIsDrawnInItsMeasuredFace) {
  // "Caf\xE9 \x80" (Windows-1252) in Arial and a second line in Courier New: each drawn as a run
  // beyond Windows-1252 is, Liberation Sans /E0 from object 10 and Liberation Mono /E1 from 16; the
  // text is given back through the ToUnicode maps, no standard font is left, and the metadata
  // stream after the information is named in the catalog written anew, with the version it needs.
  VeltoFilters().PDFOptions->EmbedFonts = true;
  TRun second = TextRun("ab\r\nb", test::MakeFont("Courier New", 9));
  second.Y = 200;
  const std::string file = Export({{TextRun("Caf\xE9 \x80"), second}}, TTextEncoding::Windows1252);
  EXPECT_EQ(file.find("/Type1"), std::string::npos);
  EXPECT_EQ(file.find("/WinAnsiEncoding"), std::string::npos);
  EXPECT_NE(ObjectText(file, 9).find("/Font << /E0 10 0 R /E1 16 0 R >>\r\n"), std::string::npos);
  EXPECT_NE(
      file.find(
          "\r\nstream\r\nBT\r\n1 0 0 1 28 804 Tm\r\n/E0 10 Tf\r\n<000100020003000400050006> Tj\r\nET\r\n"),
      std::string::npos);
  // The two lines 11 points apart (the 9-point font's line spacing); "b" keeps its CID.
  EXPECT_NE(
      file.find(
          "BT\r\n1 0 0 1 28 777 Tm\r\n/E1 9 Tf\r\n<00010002> Tj\r\n1 0 0 1 28 766 Tm\r\n<0002> Tj\r\nET\r\n"),
      std::string::npos);
  EXPECT_NE(ObjectText(file, 14).find("6 beginbfchar\n<0001> <0043>\n<0002> <0061>\n<0003> <0066>\n"
                                      "<0004> <00E9>\n<0005> <0020>\n<0006> <20AC>\n"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(ObjectText(file, 10), std::regex("/BaseFont /[A-Z]{6}\\+LiberationSans ")));
  EXPECT_TRUE(std::regex_search(ObjectText(file, 16), std::regex("/BaseFont /[A-Z]{6}\\+LiberationMono ")));
  // Fonts 10 to 21, the information 2, the metadata 22, the page tree 3 and its node 4; then the
  // update: the catalog and its section of the table.
  const std::string metadata = ObjectText(file, 22);
  EXPECT_TRUE(std::regex_search(metadata, std::regex("^22 0 obj\r\n<< /Length [0-9]+ /Type /Metadata "
                                                     "/Subtype /XML >>\r\nstream\r\n<\\?xpacket ")))
      << metadata;
  EXPECT_LT(file.find("\r\n2 0 obj\r\n"), file.find("\r\n22 0 obj\r\n"));
  EXPECT_NE(file.find("%%EOF\r\n1 0 obj\r\n<< /Type /Catalog \r\n/Pages 3 0 R \r\n/Metadata 22 0 R \r\n"
                      "/Version /1.4 >> \r\nendobj\r\nxref\r\n0 1\r\n"),
            std::string::npos);
}

TEST_F(PDFEmbeddedFont, AWindows1252ReportGivesTheSameFileInBothEncodings) {
  // Accents, the euro sign and a CR LF, in the information texts too.
  VeltoFilters().PDFOptions->Author = "Fran\xC3\xA7oise";  // UTF-8
  const std::string utf8 =
      Export({{TextRun("Caf\xC3\xA9 \xE2\x82\xAC 5\r\nna\xC3\xAFve")}}, TTextEncoding::Utf8, "u.pdf");
  VeltoFilters().PDFOptions->Author = "Fran\xE7oise";  // Windows-1252
  const std::string cp1252 =
      Export({{TextRun("Caf\xE9 \x80 5\r\nna\xEFve")}}, TTextEncoding::Windows1252, "w.pdf");
  EXPECT_TRUE(SameBytes(utf8, cp1252));
  EXPECT_NE(cp1252.find("/Author <FEFF004600720061006E00E7006F006900730065>"), std::string::npos);
}

TEST_F(PDFEmbeddedFont, InformationTextsBeyondWindows1252AreUTF16) {
  VeltoFilters().PDFOptions->Title = "\xC5\x81\xC3\xB3\x64\xC5\xBA \xF0\x9F\x98\x80";  // Łódź U+1F600
  VeltoFilters().PDFOptions->Subject = "Q3 (final)";
  const std::string file = Export({{TextRun("x")}}, TTextEncoding::Utf8);
  EXPECT_NE(file.find("/Title <FEFF014100F30064017A0020D83DDE00>\r\n"), std::string::npos);
  EXPECT_NE(file.find("/Subject (Q3 \\(final\\)) >>\r\n"), std::string::npos);
}

// Embeds its faces from a file of the test's choosing; Vanish removes that file just before the
// job's fonts are written.
class TFaultyFilter : public TPDFFilter {
 public:
  TFaultyFilter(std::string FileName, std::string Face, bool Vanish)
      : TPDFFilter(std::move(FileName)), Face(std::move(Face)), Vanish(Vanish) {}

 protected:
  TFaceFile EmbeddedFaceFile(const TFontMetrics&) const override {
    return {Face, 0, "FaultyFace", false, false, nullptr};
  }
  void FinishJob() override {
    if (Vanish) std::filesystem::remove(Face);
    TPDFFilter::FinishJob();
  }

 private:
  std::string Face;
  bool Vanish;
};

TEST_F(PDFEmbeddedFont, AFaceThatCannotBeEmbeddedFailsTheExportAndLeavesTheNameAsItWas) {
  const std::string copy = Dir.File("copy.ttf");
  std::filesystem::copy_file(FontFileOf("Arial", false, false), copy);
  const std::string notAFont = Dir.File("notes.ttf");
  test::WriteFile(notAFont, "not a font");
  struct TCase {
    std::string Face;
    bool Vanish;
  };
  const TCase cases[] = {
      {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", false},  // a Type 1 face
      {notAFont, false},
      {Dir.File("missing.ttf"), false},
      {copy, true},  // read when first used, gone when the subset is made
  };
  TEncodingScope scope(TTextEncoding::Utf8);
  for (const TCase& c : cases) {
    if (!c.Vanish && c.Face.find("type1") != std::string::npos && !std::filesystem::exists(c.Face)) continue;
    // A new name stays free; an existing file keeps its bytes.
    for (const bool existing : {false, true}) {
      const std::string out = Dir.File("bad.pdf");
      if (existing) test::WriteFile(out, "yesterday's report");
      if (c.Vanish && !std::filesystem::exists(copy))
        std::filesystem::copy_file(FontFileOf("Arial", false, false), copy);
      TFaultyFilter filter(out, c.Face, c.Vanish);
      try {
        RunJob(filter, {{TextRun("\xC5\x81\xC3\xB3\x64\xC5\xBA"), TextRun("plain")}});
        ADD_FAILURE() << "no error for " << c.Face;
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("FaultyFace"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Face), std::string::npos) << e.what();
      }
      if (existing)
        EXPECT_EQ(test::ReadFile(out), "yesterday's report") << c.Face;
      else
        EXPECT_FALSE(std::filesystem::exists(out)) << c.Face;
      for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
      std::filesystem::remove(out);
    }
  }
}

}  // namespace
}  // namespace velto
