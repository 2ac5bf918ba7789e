#include "formats/pdf/pdf_filter.h"
#include "formats/pdf/pdf_pictures.h"
#include "platform/classlib/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <regex>

#include <zlib.h>

#include "platform/classlib/picture_pixels.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/filter_library.h>
#include <velto/velto_options.h>
#include <velto/version.h>

namespace velto {
namespace {

using test::ReadFile;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TRun;
using test::TTempDir;

TFont Font(std::string Name, int Size, bool Bold = false, TColor Color = clBlack) {
  return test::MakeFont(std::move(Name), Size, Bold ? TFontStyles{TFontStyle::fsBold} : TFontStyles{}, Color);
}

// A run at 10 mm from the left and the top of the page: x 28 points. Its first baseline stands the
// face's ascent below its top: Arial 10 (Liberation Sans at 13 pixels) rises 12 pixels, 3175 µm, so
// the baseline is 13175 µm from the top, 37 points, and Td y is 841 - 37 = 804 on A4.
TRun TextRun(std::string Text, TFont F = Font("Arial", 10), double X = 100, double Y = 100) {
  TRun r;
  r.X = X;
  r.Y = Y;
  r.Text = std::move(Text);
  r.Font = std::move(F);
  return r;
}

// The PDF options are global: every test starts from the defaults and a fixed creation date.
class PDFFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TPDFFilterOptions& o = Options();
    Saved = {o.Creator, o.Title, o.Author, o.Keywords, o.Subject, o.CreationDate};
    o.Creator = ProducerName();
    o.Title.clear();
    o.Author.clear();
    o.Keywords.clear();
    o.Subject.clear();
    o.CreationDate = "20260102";
    // The bytes checked here are those of the uncompressed file.
    SavedCompress = o.Compress;
    o.Compress = false;
  }
  void TearDown() override {
    TPDFFilterOptions& o = Options();
    o.Creator = Saved[0];
    o.Title = Saved[1];
    o.Author = Saved[2];
    o.Keywords = Saved[3];
    o.Subject = Saved[4];
    o.CreationDate = Saved[5];
    o.Compress = SavedCompress;
  }
  static TPDFFilterOptions& Options() { return *VeltoFilters().PDFOptions; }

  std::string Export(const std::vector<TPage>& Pages) {
    TPDFFilter filter(Dir.File("report.pdf"));
    RunJob(filter, Pages);
    return ReadFile(Dir.File("report.pdf"));
  }

  TTempDir Dir;
  std::vector<std::string> Saved;
  bool SavedCompress = true;
};

// The lines of object N, from "N 0 obj" to "endobj", both included.
std::string ObjectText(const std::string& File, std::int64_t N) {
  const std::string head = "\r\n" + std::to_string(N) + " 0 obj\r\n";
  std::size_t at = File.find(head);
  if (at == std::string::npos) return {};
  std::size_t end = File.find("endobj\r\n", at);
  return File.substr(at + 2, end + 8 - at - 2);
}

// The contents of every stream: the bytes between the line end after "stream" and "endstream".
std::vector<std::string> Streams(const std::string& File) {
  std::vector<std::string> out;
  for (std::size_t at = File.find("\r\nstream\r\n"); at != std::string::npos;
       at = File.find("\r\nstream\r\n", at + 1)) {
    std::size_t begin = at + 10;
    out.push_back(File.substr(begin, File.find("endstream", begin) - begin));
  }
  return out;
}

// The object number and offset of every line "N 0 obj" in the file.
std::map<std::int64_t, std::int64_t> ObjectOffsets(const std::string& File) {
  std::map<std::int64_t, std::int64_t> out;
  static const std::regex head("(^|\r\n)([0-9]+) 0 obj\r\n");
  for (auto it = std::sregex_iterator(File.begin(), File.end(), head); it != std::sregex_iterator(); ++it)
    out[std::stoll((*it)[2])] = it->position(2);
  return out;
}

// The offsets listed in the cross-reference table, in table order, after checking its frame: the
// value after "startxref" is the offset of "xref", every line is 20 bytes, the free entry heads
// the table, and the /Size equals the table's size.
::testing::AssertionResult ReadCrossRef(const std::string& File, std::vector<std::int64_t>& Offsets) {
  std::size_t sx = File.rfind("startxref\r\n");
  if (sx == std::string::npos) return ::testing::AssertionFailure() << "no startxref";
  const std::int64_t xref = std::stoll(File.substr(sx + 11));
  if (File.compare(static_cast<std::size_t>(xref), 6, "xref\r\n") != 0)
    return ::testing::AssertionFailure() << "startxref " << xref << " does not point at xref";
  std::size_t p = static_cast<std::size_t>(xref) + 6;
  if (File.compare(p, 2, "0 ") != 0) return ::testing::AssertionFailure() << "no subsection at 0";
  const std::int64_t size = std::stoll(File.substr(p + 2));
  p = File.find("\r\n", p) + 2;
  if (File.compare(p, 20, "0000000000 65535 f\r\n") != 0)
    return ::testing::AssertionFailure() << "no free entry";
  p += 20;
  static const std::regex entry("[0-9]{10} 00000 n\r\n");
  for (std::int64_t i = 1; i < size; ++i, p += 20) {
    std::string line = File.substr(p, 20);
    if (!std::regex_match(line, entry)) return ::testing::AssertionFailure() << "entry " << i << ": " << line;
    Offsets.push_back(std::stoll(line));
  }
  if (File.compare(p, 9, "trailer\r\n") != 0)
    return ::testing::AssertionFailure() << "table not followed by trailer";
  if (File.find("/Size " + std::to_string(size) + " >> \r\n", p) == std::string::npos)
    return ::testing::AssertionFailure() << "/Size is not " << size;
  return ::testing::AssertionSuccess();
}

// A sound file: objects numbered 1 to Size - 1 without gaps, each table entry the offset of its
// object's first line, every stream's length object stating its bytes less the final LF, and
// "%%EOF" at the very end.
::testing::AssertionResult SoundFile(const std::string& File) {
  std::vector<std::int64_t> table;
  if (auto r = ReadCrossRef(File, table); !r) return r;
  const auto objects = ObjectOffsets(File);
  if (objects.size() != table.size())
    return ::testing::AssertionFailure()
           << objects.size() << " objects, " << table.size() << " table entries";
  std::int64_t n = 1;
  for (auto [number, offset] : objects) {
    if (number != n) return ::testing::AssertionFailure() << "object " << n << " missing";
    if (table[n - 1] != offset)
      return ::testing::AssertionFailure()
             << "object " << n << " at " << offset << ", table says " << table[n - 1];
    ++n;
  }
  // Each stream whose length is an object of its own (a page's content), and those of its length
  // in its dictionary (a picture).
  static const std::regex length("<< /Length ([0-9]+)( 0 R >> | [^\r]*>>)\r\nstream\r\n");
  std::size_t k = 0;
  for (auto it = std::sregex_iterator(File.begin(), File.end(), length); it != std::sregex_iterator();
       ++it, ++k) {
    const std::size_t begin = static_cast<std::size_t>(it->position() + it->length());
    const std::int64_t bytes = static_cast<std::int64_t>(File.find("endstream", begin) - begin);
    const bool indirect = (*it)[2].str() == " 0 R >> ";
    const std::string obj = indirect ? ObjectText(File, std::stoll((*it)[1])) : std::string();
    const std::int64_t stated = indirect ? std::stoll(obj.substr(obj.find("\r\n") + 2)) : std::stoll((*it)[1]);
    // The stated length ends at the CR of the line end before "endstream".
    if (stated != bytes - (indirect ? 1 : 2))
      return ::testing::AssertionFailure() << "stream " << k << ": length " << stated << " for " << bytes << " bytes";
  }
  if (File.size() < 5 || File.compare(File.size() - 5, 5, "%%EOF") != 0)
    return ::testing::AssertionFailure() << "file does not end with %%EOF";
  return ::testing::AssertionSuccess();
}

const std::string EmptyReport =
    "%PDF-1.2\r\n"
    "1 0 obj\r\n"
    "<< /Type /Catalog \r\n"
    "/Pages 3 0 R >> \r\n"
    "endobj\r\n"
    "2 0 obj\r\n"
    "<< /Creator (Velto Filters 0.1.0)\r\n"
    "/CreationDate (D:20260102)\r\n"
    "/Producer (Velto Filters 0.1.0) >>\r\n"
    "endobj\r\n"
    "3 0 obj\r\n"
    "<< /Type /Pages \r\n"
    "/Kids [  ] \r\n"
    "/Count 0 >> \r\n"
    "endobj\r\n"
    "xref\r\n"
    "0 4\r\n"
    "0000000000 65535 f\r\n"
    "0000000010 00000 n\r\n"
    "0000000065 00000 n\r\n"
    "0000000181 00000 n\r\n"
    "trailer\r\n"
    "<< /Root 1 0 R \r\n"
    "/Info 2 0 R \r\n"
    "/Size 4 >> \r\n"
    "startxref\r\n"
    "243\r\n"
    "%%EOF";

TEST_F(PDFFilterTest, ReportWithoutTextKeepsTheEmptyStructure) {
  // No page at all, and pages without runs, give the same file.
  EXPECT_TRUE(SameBytes(Export({}), EmptyReport));
  EXPECT_TRUE(SameBytes(Export({{}, {}}), EmptyReport));
  EXPECT_TRUE(SoundFile(EmptyReport));
}

TEST_F(PDFFilterTest, OnePageWholeFile) {
  const std::string expected =
      "%PDF-1.2\r\n"
      "1 0 obj\r\n"
      "<< /Type /Catalog \r\n"
      "/Pages 3 0 R >> \r\n"
      "endobj\r\n"
      "5 0 obj\r\n"  // offset 65: right after the catalog
      "<< /Type /Page \r\n"
      "/Parent 4 0 R \r\n"
      "/MediaBox [0 0 595 841] \r\n"
      "/Resources 9 0 R\r\n"
      "/Contents 6 0 R >> \r\n"
      "endobj\r\n"
      "9 0 obj\r\n"
      "<<\r\n"
      "/Font << /F0 10 0 R >>\r\n"
      "/ProcSet 8 0 R\r\n"
      ">>\r\n"
      "endobj\r\n"
      "6 0 obj\r\n"
      "<< /Length 7 0 R >> \r\n"
      "stream\r\n"
      "BT\r\n"
      "/F0 10 Tf\r\n"
      "12 TL\r\n"
      "28 804 Td (Hello) Tj \r\n"
      "ET\r\n"
      "endstream\r\n"
      "endobj\r\n"
      "7 0 obj\r\n"
      "48\r\n"  // 49 bytes of content less the final LF
      "endobj\r\n"
      "8 0 obj\r\n"
      "[ /PDF /Text ] \r\n"
      "endobj\r\n"
      "10 0 obj\r\n"
      "<< /Type /Font \r\n"
      "/Subtype /Type1 \r\n"
      "/Name /F0 \r\n"
      "/BaseFont /Helvetica \r\n"
      "/Encoding /WinAnsiEncoding >>\r\n"
      "endobj\r\n"
      "2 0 obj\r\n"
      "<< /Creator (Velto Filters 0.1.0)\r\n"
      "/CreationDate (D:20260102)\r\n"
      "/Producer (Velto Filters 0.1.0) >>\r\n"
      "endobj\r\n"
      "3 0 obj\r\n"
      "<< /Type /Pages \r\n"
      "/Kids [ 4 0 R  ] \r\n"
      "/Count 1 >> \r\n"
      "endobj\r\n"
      "4 0 obj\r\n"
      "<< /Type /Pages \r\n"
      "/Kids [  5 0 R ] \r\n"
      "/Count 1 \r\n"
      "/Parent 3 0 R >> \r\n"
      "endobj\r\n"
      "xref\r\n"
      "0 11\r\n"
      "0000000000 65535 f\r\n"
      "0000000010 00000 n\r\n"
      "0000000526 00000 n\r\n"
      "0000000642 00000 n\r\n"
      "0000000710 00000 n\r\n"
      "0000000065 00000 n\r\n"
      "0000000245 00000 n\r\n"
      "0000000352 00000 n\r\n"
      "0000000373 00000 n\r\n"
      "0000000180 00000 n\r\n"
      "0000000407 00000 n\r\n"
      "trailer\r\n"
      "<< /Root 1 0 R \r\n"
      "/Info 2 0 R \r\n"
      "/Size 11 >> \r\n"
      "startxref\r\n"
      "794\r\n"
      "%%EOF";
  EXPECT_TRUE(SameBytes(Export({{TextRun("Hello")}}), expected));
}

TEST_F(PDFFilterTest, ASecondJobOnTheSameFilterStartsAfresh) {
  TPDFFilter filter(Dir.File("twice.pdf"));
  const std::vector<TPage> pages = {{TextRun("One"), TextRun("Two", Font("Courier New", 9), 100, 200)},
                                    {TextRun("Three")}};
  RunJob(filter, pages);
  const std::string first = ReadFile(Dir.File("twice.pdf"));
  RunJob(filter, pages);
  EXPECT_TRUE(SameBytes(ReadFile(Dir.File("twice.pdf")), first));
  EXPECT_TRUE(SoundFile(first));
}

TEST_F(PDFFilterTest, ObjectNumbersForTwoFontsAndASecondPage) {
  const std::string file =
      Export({{TextRun("Sans"), TextRun("Serif", Font("Times New Roman", 12, true), 100, 200)},
              {TextRun("Sans again", Font("Arial", 14))}});
  ASSERT_TRUE(SoundFile(file));
  // Objects in file order: catalog, page 1 group, page 2 group, fonts, information, root, node.
  std::vector<std::pair<std::int64_t, std::int64_t>> byOffset;
  for (auto [number, offset] : ObjectOffsets(file)) byOffset.push_back({offset, number});
  std::sort(byOffset.begin(), byOffset.end());
  std::vector<std::int64_t> order;
  for (auto [offset, number] : byOffset) order.push_back(number);
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 5, 9, 6, 7, 8, 12, 16, 13, 14, 15, 10, 11, 2, 3, 4}));

  EXPECT_EQ(
      ObjectText(file, 12),
      "12 0 obj\r\n<< /Type /Page \r\n/Parent 4 0 R \r\n/MediaBox [0 0 595 841] \r\n/Resources 16 0 R\r\n"
      "/Contents 13 0 R >> \r\nendobj\r\n");
  // Page 2 lists both fonts although it uses one.
  EXPECT_EQ(ObjectText(file, 16),
            "16 0 obj\r\n<<\r\n/Font << /F0 10 0 R /F1 11 0 R >>\r\n/ProcSet 15 0 R\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 11),
            "11 0 obj\r\n<< /Type /Font \r\n/Subtype /Type1 \r\n/Name /F1 \r\n/BaseFont /Times-Bold \r\n"
            "/Encoding /WinAnsiEncoding >>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 14),
            "14 0 obj\r\n" + std::to_string(Streams(file)[1].size() - 1) + "\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 15), "15 0 obj\r\n[ /PDF /Text ] \r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 4),
            "4 0 obj\r\n<< /Type /Pages \r\n/Kids [  5 0 R 12 0 R ] \r\n/Count 2 \r\n/Parent 3 0 R >> "
            "\r\nendobj\r\n");
}

TEST_F(PDFFilterTest, TenPagesFillOneNodeAndTheEleventhOpensAnother) {
  // One font, used from page 1: page 1 is object 5 and uses 5 to 10; page k > 1 is 11 + 5 (k - 2).
  struct TCase {
    int Pages;
    std::string RootKids;
    std::vector<std::pair<std::int64_t, std::string>> Nodes;  // node object, its /Kids and /Count lines
  };
  const std::string tenKids = "5 0 R 11 0 R 16 0 R 21 0 R 26 0 R 31 0 R 36 0 R 41 0 R 46 0 R 51 0 R";
  const std::vector<TCase> cases = {
      {10, "/Kids [ 4 0 R  ] ", {{4, "/Kids [  " + tenKids + " ] \r\n/Count 10 \r\n"}}},
      {11,
       "/Kids [ 4 0 R 56 0 R  ] ",
       {{4, "/Kids [  " + tenKids + " ] \r\n/Count 10 \r\n"}, {56, "/Kids [  57 0 R ] \r\n/Count 1 \r\n"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pages);
    std::vector<TPage> pages(c.Pages, TPage{TextRun("Line")});
    const std::string file = Export(pages);
    ASSERT_TRUE(SoundFile(file));
    EXPECT_EQ(ObjectText(file, 3), "3 0 obj\r\n<< /Type /Pages \r\n" + c.RootKids + "\r\n/Count " +
                                       std::to_string(c.Pages) + " >> \r\nendobj\r\n");
    for (const auto& [node, lines] : c.Nodes)
      EXPECT_EQ(ObjectText(file, node), std::to_string(node) + " 0 obj\r\n<< /Type /Pages \r\n" + lines +
                                            "/Parent 3 0 R >> \r\nendobj\r\n");
  }
}

TEST_F(PDFFilterTest, TextObjects) {
  struct TCase {
    const char* What;
    TRun Run;
    std::string Stream;
  };
  const std::vector<TCase> cases = {
      {"black", TextRun("Hello"), "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Hello) Tj \r\nET\r\n"},
      {"red, and back to black", TextRun("Red", Font("Times New Roman", 12, false, clRed)),
       // Times New Roman 12 rises 14 pixels: 13704 µm, 38 points.
       "BT\r\n1.000 0.000 0.000 rg\r\n/F0 12 Tf\r\n14 TL\r\n28 803 Td (Red) Tj \r\n0.000 0.000 0.000 "
       "rg\r\nET\r\n"},
      {"system colour resolved", TextRun("Grey", Font("Arial", 10, false, clBtnFace)),
       "BT\r\n0.753 0.753 0.753 rg\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Grey) Tj \r\n0.000 0.000 0.000 "
       "rg\r\nET\r\n"},
      {"escapes", TextRun("a\\b (c) d)"),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (a\\\\b \\(c\\) d\\)) Tj \r\nET\r\n"},
      {"CR LF is a line break", TextRun("Line one\r\nLine two"),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Line one) Tj T* (Line two) Tj \r\nET\r\n"},
      {"a lone LF is a line break too", TextRun("line3\nline4"),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (line3) Tj T* (line4) Tj \r\nET\r\n"},
      {"empty text", TextRun(""), "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td () Tj \r\nET\r\n"},
      {"below the page", TextRun("Low", Font("Arial", 10), 100, 3000),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 -18 Td (Low) Tj \r\nET\r\n"},  // 303176 µm: 859 points down
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = Export({{c.Run}});
    ASSERT_EQ(Streams(file).size(), 1u);
    EXPECT_TRUE(SameBytes(Streams(file)[0], c.Stream));
    EXPECT_TRUE(SoundFile(file));
  }
}

// A run of TextRun's place with a background, an alignment or styles.
TRun Styled(std::string Text, TFont F, TColor Background = clWhite, TAlignment Alignment = taLeftJustify,
            double X = 100) {
  TRun r = TextRun(std::move(Text), std::move(F), X);
  r.Background = Background;
  r.Alignment = Alignment;
  return r;
}

TFont Styles(std::string Name, int Size, TFontStyles Style, TColor Color = clBlack) {
  return test::MakeFont(std::move(Name), Size, Style, Color);
}

TEST_F(PDFFilterTest, BackgroundsRulesAndAlignedRuns) {
  using S = TFontStyle;
  struct TCase {
    const char* What;
    TRun Run;
    std::string Stream;
  };
  const std::vector<TCase> cases = {
      // Navy behind white text, over the measured box: from the run's top (813 points up) to its foot
      // 15 pixels, 3967 µm, lower (39 points down: 802), as wide as the text.
      {"background", Styled("Head", Font("Arial", 10, true, clWhite), clNavy),
       "q\r\n0.000 0.000 0.502 rg\r\n28 802 25 11 re f\r\nQ\r\n"
       "BT\r\n1.000 1.000 1.000 rg\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Head) Tj \r\n0.000 0.000 0.000 "
       "rg\r\nET\r\n"},
      {"system colour background", Styled("Grey", Font("Arial", 10), clBtnFace),
       "q\r\n0.753 0.753 0.753 rg\r\n28 802 22 11 re f\r\nQ\r\nBT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Grey) "
       "Tj \r\nET\r\n"},
      // Liberation Sans: the underline's centre 142/2048 em below the baseline, 150/2048 em thick; the
      // rule as long as Helvetica sets the text, 41.69 points.
      {"underline", TextRun("Total due", Styles("Arial", 10, {S::fsUnderline})),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Total due) Tj \r\nET\r\n"
       "q\r\n0.73 w\r\n28 803.31 m 70 803.31 l S\r\nQ\r\n"},
      // The strike-out from the OS/2 table: its top 530/2048 em up, 102/2048 em thick; in the text's
      // colour, which the rule sets for stroking.
      {"strike-out", TextRun("was", Styles("Arial", 9, {S::fsStrikeOut}, clGray)),
       "BT\r\n0.502 0.502 0.502 rg\r\n/F0 9 Tf\r\n11 TL\r\n28 805 Td (was) Tj \r\n0.000 0.000 0.000 "
       "rg\r\nET\r\n"
       "q\r\n0.502 0.502 0.502 RG\r\n0.45 w\r\n28 807.10 m 44 807.10 l S\r\nQ\r\n"},
      {"both", TextRun("Both", Styles("Times New Roman", 12, {S::fsUnderline, S::fsStrikeOut}, clRed)),
       "BT\r\n1.000 0.000 0.000 rg\r\n/F0 12 Tf\r\n14 TL\r\n28 803 Td (Both) Tj \r\n0.000 0.000 0.000 "
       "rg\r\nET\r\n"
       "q\r\n1.000 0.000 0.000 RG\r\n0.59 w\r\n28 801.99 m 51 801.99 l S\r\n0.59 w\r\n28 805.17 m 51 805.17 "
       "l S\r\nQ\r\n"},
      // Each line ruled as long as it is set, the second one line step (12 points) lower.
      {"two lines", TextRun("Line one\r\nLine two", Styles("Arial", 10, {S::fsUnderline})),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Line one) Tj T* (Line two) Tj \r\nET\r\n"
       "q\r\n0.73 w\r\n28 803.31 m 66 803.31 l S\r\n28 791.31 m 65 791.31 l S\r\nQ\r\n"},
      // An LF breaks the line as a CR LF does, and the rules follow.
      {"two lines broken by an LF", TextRun("Line one\nLine two", Styles("Arial", 10, {S::fsUnderline})),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Line one) Tj T* (Line two) Tj \r\nET\r\n"
       "q\r\n0.73 w\r\n28 803.31 m 66 803.31 l S\r\n28 791.31 m 65 791.31 l S\r\nQ\r\n"},
      // A box for each line, as wide as it is set (the rules' lengths): the first one the line step
      // (12 points) high, down to the next line's top, the last one the measured box's 11 points.
      {"background of two lines", Styled("Line one\nLine two", Font("Arial", 10), clYellow),
       "q\r\n1.000 1.000 0.000 rg\r\n28 801 38 12 re f\r\n28 790 37 11 re f\r\nQ\r\n"
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Line one) Tj T* (Line two) Tj \r\nET\r\n"},
      // An empty line gets no box; the line after it stands two steps lower.
      {"background around an empty line", Styled("Line one\r\n\r\nLine two", Font("Arial", 10), clYellow),
       "q\r\n1.000 1.000 0.000 rg\r\n28 801 38 12 re f\r\n28 778 37 11 re f\r\nQ\r\n"
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Line one) Tj T* () Tj T* (Line two) Tj \r\nET\r\n"},
      // Anchored at 100 mm: right-aligned, the box ends at 98000 µm and Helvetica sets "Total" 22.23
      // points (7842 µm) wide, so the text starts at 90158 µm; centred, at 100000 - 3921 µm.
      {"right", Styled("Total", Font("Arial", 10), clWhite, taRightJustify, 1000),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n255 804 Td (Total) Tj \r\nET\r\n"},
      {"centre", Styled("Total", Font("Arial", 10), clWhite, taCenter, 1000),
       "BT\r\n/F0 10 Tf\r\n12 TL\r\n272 804 Td (Total) Tj \r\nET\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = Export({{c.Run}});
    ASSERT_EQ(Streams(file).size(), 1u);
    EXPECT_TRUE(SameBytes(Streams(file)[0], c.Stream));
    EXPECT_TRUE(SoundFile(file));
  }
}

TEST_F(PDFFilterTest, EachBackgroundIsDrawnJustBeforeItsRun) {
  // Drawn in the engine's order, so that a later run's background covers an earlier run.
  const std::string file = Export({{Styled("Under", Font("Arial", 10), clYellow), TextRun("Plain"),
                                    Styled("Over", Font("Arial", 10), clSilver)}});
  const std::string s = Streams(file).at(0);
  const std::size_t yellow = s.find("1.000 1.000 0.000 rg\r\n28 802 ");
  const std::size_t silver = s.find("0.753 0.753 0.753 rg\r\n28 802 ");
  ASSERT_NE(yellow, std::string::npos) << s;
  ASSERT_NE(silver, std::string::npos) << s;
  EXPECT_LT(yellow, s.find("(Under)"));
  EXPECT_LT(s.find("(Under)"), s.find("(Plain)"));
  EXPECT_LT(s.find("(Plain)"), silver);
  EXPECT_LT(silver, s.find("(Over)"));
  std::size_t rectangles = 0;
  for (std::size_t at = s.find(" re f\r\n"); at != std::string::npos; at = s.find(" re f\r\n", at + 1))
    ++rectangles;
  EXPECT_EQ(rectangles, 2u);  // none for the plain run
}

TEST_F(PDFFilterTest, ItalicRunsGetTheObliqueAndItalicStandardFonts) {
  using S = TFontStyle;
  const std::string file =
      Export({{TextRun("a", Styles("Arial", 10, {S::fsItalic})),
               TextRun("b", Styles("Arial", 10, {S::fsBold, S::fsItalic}), 100, 200),
               TextRun("c", Styles("Times New Roman", 10, {S::fsItalic}), 100, 300),
               TextRun("d", Styles("Times New Roman", 10, {S::fsBold, S::fsItalic}), 100, 400),
               TextRun("e", Styles("Courier New", 10, {S::fsItalic}), 100, 500),
               TextRun("f", Styles("Courier New", 10, {S::fsBold, S::fsItalic}), 100, 600)}});
  ASSERT_TRUE(SoundFile(file));
  const char* names[] = {"Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Italic",
                         "Times-BoldItalic",  "Courier-Oblique",       "Courier-BoldOblique"};
  // Fonts 10 to 15, in order of first use.
  for (int n = 0; n < 6; ++n)
    EXPECT_EQ(ObjectText(file, 10 + n), std::to_string(10 + n) +
                                            " 0 obj\r\n<< /Type /Font \r\n/Subtype /Type1 \r\n/Name /F" +
                                            std::to_string(n) + " \r\n/BaseFont /" + names[n] +
                                            " \r\n/Encoding /WinAnsiEncoding >>\r\nendobj\r\n");
  EXPECT_NE(file.find("/Font << /F0 10 0 R /F1 11 0 R /F2 12 0 R /F3 13 0 R /F4 14 0 R /F5 15 0 R >>\r\n"),
            std::string::npos);
}

TEST_F(PDFFilterTest, RunsAreDrawnInDrawingOrderWithOneEntryPerStandardFont) {
  // Drawn bottom first; Arial in two sizes and Arial Black share Helvetica.
  const std::string file =
      Export({{TextRun("Bottom", Font("Arial", 10), 100, 500), TextRun("Top", Font("Arial", 14), 100, 100),
               TextRun("Mono", Font("Courier New", 9), 500, 100),
               TextRun("Black", Font("Arial Black", 8), 900, 100)}});
  ASSERT_TRUE(SoundFile(file));
  const std::string s = Streams(file).at(0);
  EXPECT_LT(s.find("(Bottom)"), s.find("(Top)"));
  EXPECT_LT(s.find("(Top)"), s.find("(Mono)"));
  EXPECT_NE(s.find("/F0 10 Tf\r\n12 TL\r\n28 691 Td (Bottom)"), std::string::npos) << s;
  EXPECT_NE(s.find("/F0 14 Tf\r\n16 TL\r\n28 800 Td (Top)"), std::string::npos) << s;
  EXPECT_NE(s.find("/F1 9 Tf\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("/F0 8 Tf\r\n"), std::string::npos) << s;
  EXPECT_NE(file.find("/Font << /F0 10 0 R /F1 11 0 R >>\r\n"), std::string::npos);
  EXPECT_EQ(file.find("12 0 obj\r\n<< /Type /Font"), std::string::npos);
}

TEST_F(PDFFilterTest, AFontFirstUsedOnPageThreeIsListedFromPageThree) {
  const TRun mono = TextRun("Mono", Font("Courier New", 9));
  const std::string file = Export({{TextRun("p1")}, {TextRun("p2")}, {TextRun("p3"), mono}, {TextRun("p4")}});
  ASSERT_TRUE(SoundFile(file));
  // Resources: page 1 object 9, page 2 object 15, page 3 object 20 (font 21), page 4 object 26.
  EXPECT_NE(ObjectText(file, 9).find("/Font << /F0 10 0 R >>\r\n"), std::string::npos);
  EXPECT_NE(ObjectText(file, 15).find("/Font << /F0 10 0 R >>\r\n"), std::string::npos);
  EXPECT_NE(ObjectText(file, 20).find("/Font << /F0 10 0 R /F1 21 0 R >>\r\n"), std::string::npos);
  EXPECT_NE(ObjectText(file, 26).find("/Font << /F0 10 0 R /F1 21 0 R >>\r\n"), std::string::npos);
  EXPECT_NE(ObjectText(file, 21).find("/BaseFont /Courier \r\n"), std::string::npos);
}

TEST_F(PDFFilterTest, InformationTextsAreEscaped) {
  Options().Creator = "Ledger (v2";
  Options().Title = "Q3 (final) report";
  Options().Author = "C:\\Users\\ann";
  Options().Keywords = "";
  Options().Subject = "line one\r\nline two)";
  const std::string file = Export({{TextRun("x")}});
  EXPECT_TRUE(SoundFile(file));
  EXPECT_EQ(ObjectText(file, 2),
            "2 0 obj\r\n"
            "<< /Creator (Ledger \\(v2)\r\n"
            "/CreationDate (D:20260102)\r\n"
            "/Title (Q3 \\(final\\) report)\r\n"
            "/Author (C:\\\\Users\\\\ann)\r\n"
            "/Producer (Velto Filters 0.1.0)\r\n"
            "/Subject (line one\\r\\nline two\\)) >>\r\n"
            "endobj\r\n");
}

TEST_F(PDFFilterTest, InformationLeavesOutEmptyTexts) {
  // The producer and the day are always there, so the dictionary opens and closes on either.
  struct TCase {
    const char* Creator;
    const char* Author;
    const char* Keywords;
    const char* Subject;
    const char* Dictionary;
  } cases[] = {
      // The defaults: no author of ours in the report's place.
      {"Velto Filters 0.1.0", "", "", "",
       "<< /Creator (Velto Filters 0.1.0)\r\n/CreationDate (D:20260102)\r\n"
       "/Producer (Velto Filters 0.1.0) >>\r\n"},
      {"Velto Filters 0.1.0", "Ann", "", "",
       "<< /Creator (Velto Filters 0.1.0)\r\n/CreationDate (D:20260102)\r\n/Author (Ann)\r\n"
       "/Producer (Velto Filters 0.1.0) >>\r\n"},
      // Without a creator the day opens it; keywords without a subject close it.
      {"", "Ann", "q3", "",
       "<< /CreationDate (D:20260102)\r\n/Author (Ann)\r\n/Producer (Velto Filters 0.1.0)\r\n"
       "/Keywords (q3) >>\r\n"},
      {"", "", "", "Sales",
       "<< /CreationDate (D:20260102)\r\n/Producer (Velto Filters 0.1.0)\r\n/Subject (Sales) >>\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dictionary);
    Options().Creator = c.Creator;
    Options().Author = c.Author;
    Options().Keywords = c.Keywords;
    Options().Subject = c.Subject;
    const std::string file = Export({{TextRun("x")}});
    EXPECT_TRUE(SoundFile(file));
    EXPECT_EQ(ObjectText(file, 2), std::string("2 0 obj\r\n") + c.Dictionary + "endobj\r\n");
  }
}

TEST_F(PDFFilterTest, ProducerIsThisLibraryAtItsVersion) {
  // The expected files above hold the version; a new version changes them with it.
  EXPECT_EQ(ProducerName(), std::string("Velto Filters ") + Version());
  EXPECT_EQ(ProducerName(), "Velto Filters 0.1.0");
}

TEST_F(PDFFilterTest, InformationTextsBeyondASCIIAreUTF16) {
  // Each text on its own: only those with a character beyond ASCII change their form.
  Options().Title = "Ventes d\x92\xE9t\xE9 \x96 5 \x80";
  Options().Author = "Fran\xE7oise";
  Options().Subject = "Q3 (final)";
  const std::string file = Export({{TextRun("x")}});
  EXPECT_TRUE(SoundFile(file));
  EXPECT_EQ(ObjectText(file, 2),
            "2 0 obj\r\n"
            "<< /Creator (Velto Filters 0.1.0)\r\n"
            "/CreationDate (D:20260102)\r\n"
            "/Title <FEFF00560065006E007400650073002000642019"
            "00E9007400E90020201300200035002020AC>\r\n"
            "/Author <FEFF004600720061006E00E7006F006900730065>\r\n"
            "/Producer (Velto Filters 0.1.0)\r\n"
            "/Subject (Q3 \\(final\\)) >>\r\n"
            "endobj\r\n");
}

TEST_F(PDFFilterTest, PaperOfLessThanAPointGivesAPageOfOnePoint) {
  struct TCase {
    std::int32_t Width, Height;  // tenths of a millimetre
    const char* MediaBox;
  } cases[] = {
      {1, 1, "/MediaBox [0 0 1 1] "},           {3, 2100, "/MediaBox [0 0 1 595] "},
      {2100, 1, "/MediaBox [0 0 595 1] "},      {8, 8, "/MediaBox [0 0 2 2] "},
      {2100, 2970, "/MediaBox [0 0 595 841] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.MediaBox);
    TPDFFilter filter(Dir.File("small.pdf"));
    RunJob(filter, {{TextRun("x", Font("Arial", 10), 0, 0)}}, c.Width, c.Height);
    const std::string file = ReadFile(Dir.File("small.pdf"));
    EXPECT_NE(file.find(std::string("\r\n") + c.MediaBox + "\r\n"), std::string::npos);
    EXPECT_TRUE(SoundFile(file));
  }
}

TEST_F(PDFFilterTest, CreationDateIsTodayWhenNotSet) {
  Options().CreationDate.clear();
  auto today = [] {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &t);
    return std::string(buf);
  };
  const std::string before = today();
  const std::string file = Export({});
  const std::string after = today();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(file, m, std::regex("\r\n/CreationDate \\(D:([0-9]{8})\\)\r\n")));
  EXPECT_TRUE(m[1] == before || m[1] == after) << m[1];
}

// A filter whose numbers start high, to reach seven-digit object numbers with a few pages.
class TPDFFilterNumberedFrom : public TPDFFilter {
 public:
  TPDFFilterNumberedFrom(std::string Name, std::int32_t First) : TPDFFilter(std::move(Name)), First(First) {}

 protected:
  void StartJob() override {
    TPDFFilter::StartJob();
    Job->Objects.SetNextObject(First);
  }
  std::int32_t First;
};

TEST_F(PDFFilterTest, ObjectNumbersOfSevenDigitsKeepTheirOrder) {
  // Node 999990, pages 999991, 999997, ..., 1000037; the eleventh page's node is 1000042.
  TPDFFilterNumberedFrom filter(Dir.File("big.pdf"), 999'990);
  RunJob(filter, std::vector<TPage>(11, TPage{TextRun("Line")}));
  const std::string file = ReadFile(Dir.File("big.pdf"));
  std::vector<std::int64_t> table;
  ASSERT_TRUE(ReadCrossRef(file, table));
  // The table lists the objects by number: 1 to 3, then 999990 upwards, 1000000 after 999999.
  const auto objects = ObjectOffsets(file);
  ASSERT_EQ(objects.size(), table.size());
  std::vector<std::int64_t> expected;
  for (auto [number, offset] : objects) expected.push_back(offset);
  EXPECT_EQ(table, expected);
  EXPECT_EQ(objects.rbegin()->first, 1'000'047);  // page 11's resources
  EXPECT_NE(ObjectText(file, 3).find("/Kids [ 999990 0 R 1000042 0 R  ] \r\n/Count 11 >> "),
            std::string::npos);
  EXPECT_NE(ObjectText(file, 999'990).find("/Kids [  999991 0 R 999997 0 R "), std::string::npos);
  EXPECT_NE(ObjectText(file, 999'990).find(" 1000032 0 R 1000037 0 R ] \r\n/Count 10 \r\n"),
            std::string::npos);
  EXPECT_EQ(
      ObjectText(file, 1'000'042),
      "1000042 0 obj\r\n<< /Type /Pages \r\n/Kids [  1000043 0 R ] \r\n/Count 1 \r\n/Parent 3 0 R >> \r\n"
      "endobj\r\n");
  EXPECT_NE(ObjectText(file, 1'000'043).find("/Parent 1000042 0 R \r\n"), std::string::npos);
}

// A filter that notes, at the end of each page, the bytes it counted and the bytes the job file
// has taken.
class TPDFFilterWatched : public TPDFFilter {
 public:
  using TPDFFilter::TPDFFilter;
  std::vector<std::pair<std::int64_t, std::int64_t>> AtPageEnd;

 protected:
  void FinishPage() override {
    TPDFFilter::FinishPage();
    AtPageEnd.push_back({Job->Objects.Position(), OutFile->Size()});
  }
};

TEST_F(PDFFilterTest, EachPageGoesToTheFileAsItEndsWithItsBytesCounted) {
  TPDFFilterWatched filter(Dir.File("watched.pdf"));
  RunJob(filter, {{TextRun("one"), TextRun("a\\b (c)\r\nd")}, {TextRun("two")}, {TextRun("three")}});
  const std::string file = ReadFile(Dir.File("watched.pdf"));
  ASSERT_EQ(filter.AtPageEnd.size(), 3u);
  for (std::size_t p = 0; p < 3; ++p) {
    const auto [counted, written] = filter.AtPageEnd[p];
    EXPECT_EQ(counted, written) << "page " << p + 1;
    // The file ends with the page's procedure set then, a complete line.
    EXPECT_EQ(file.compare(static_cast<std::size_t>(counted) - 25, 25, "[ /PDF /Text ] \r\nendobj\r\n"), 0);
  }
  EXPECT_LT(filter.AtPageEnd[0].first, filter.AtPageEnd[1].first);
}

TEST(PDFFilter, CountChar) {
  EXPECT_EQ(TPDFFilter::CountChar("4      5 0 R 12 0 R ", "R"), 2);
  EXPECT_EQ(TPDFFilter::CountChar("", "R"), 0);
  EXPECT_EQ(TPDFFilter::CountChar("RRR", "RR"), 0);
  EXPECT_EQ(TPDFFilter::CountChar("RRR", ""), 0);
  EXPECT_EQ(TPDFFilter::CountChar("rR", "R"), 1);
}

TEST(PDFFilter, RegisteredLastOfTheFirstNineAndWithdrawnThroughItsOptions) {
  const TExportFilterClass& pdf = FilterClassOf<TPDFFilter>();
  ASSERT_EQ(ExportFilterLibrary.Filters().size(), 11u);
  EXPECT_EQ(ExportFilterLibrary.Filters()[8],
            &pdf);  // only the Excel workbook and PNG writers come after it
  EXPECT_EQ(ExportFilterLibrary.FindByName("Adobe PDF File"), &pdf);
  EXPECT_EQ(pdf.Extension, "PDF");
  TPDFFilter filter("unused.pdf");
  EXPECT_EQ(filter.GetFilterName(), "Adobe PDF File");
  EXPECT_EQ(filter.GetDescription(), "Adobe PDF File");
  EXPECT_EQ(filter.GetExtension(), "PDF");

  TPDFFilterOptions& options = *VeltoFilters().PDFOptions;
  options.SetVisible(false);
  EXPECT_FALSE(ExportFilterLibrary.Contains(pdf));
  options.SetVisible(true);
  EXPECT_TRUE(ExportFilterLibrary.Contains(pdf));
  EXPECT_TRUE(options.Visible());
}

TEST(PDFFilter, AFileThatCannotBeCreatedIsReportedWithItsName) {
  TTempDir dir;
  const std::string name = dir.File("missing/report.pdf");
  TPDFFilter filter(name);
  try {
    RunJob(filter, {{TextRun("x")}});
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velto

namespace velto {
namespace {

// A filter whose cross-reference records go to the temporary file every few objects.
class TPDFFilterSpilling : public TPDFFilter {
 public:
  using TPDFFilter::TPDFFilter;
  std::size_t Chunks = 0;

 protected:
  void StartJob() override {
    TPDFFilter::StartJob();
    Job->Objects.CrossReference().SetChunkSize(7);
  }
  void FinishJob() override {
    Chunks = Job->Objects.CrossReference().SpilledChunks();
    TPDFFilter::FinishJob();
  }
};

TEST_F(PDFFilterTest, CrossReferenceRecordsMovedToATemporaryFileGiveTheSameFile) {
  std::vector<TPage> pages;
  for (int p = 0; p < 25; ++p)
    pages.push_back({TextRun("Page " + std::to_string(p)),
                     TextRun("total", Font(p % 3 == 2 ? "Courier New" : "Arial", 9, p % 2 == 0), 500, 500)});
  const std::string inMemory = Export(pages);
  TPDFFilterSpilling filter(Dir.File("spilled.pdf"));
  RunJob(filter, pages);
  EXPECT_GT(filter.Chunks, 10u);
  EXPECT_TRUE(test::SameBytes(ReadFile(Dir.File("spilled.pdf")), inMemory));
}

TEST(XRefTable, GivesRecordsInNumberOrderWhateverTheChunks) {
  for (std::size_t chunk : {1u, 3u, 7u, 16384u}) {
    TXRefTable table(chunk);
    // Numbers in a scrambled order, each offset ten times its number.
    for (std::int32_t i = 0; i < 5000; ++i) {
      std::int32_t n = (i * 7919) % 5000 + 1;
      table.Add(n, std::int64_t{n} * 10);
    }
    EXPECT_EQ(table.Count(), 5000);
    std::int32_t expected = 1;
    bool inOrder = true;
    table.ForEachInOrder([&](std::int32_t n, std::int64_t offset) {
      inOrder &= n == expected && offset == std::int64_t{n} * 10;
      ++expected;
    });
    EXPECT_TRUE(inOrder) << chunk;
    EXPECT_EQ(expected, 5001) << chunk;
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
  }
}

// --- Lines, boxes, pictures and links -----------------------------------------------------------

// The file before an update appended to it: up to its first "%%EOF".
std::string BeforeUpdate(const std::string& File) { return File.substr(0, File.find("%%EOF") + 5); }

TEST_F(PDFFilterTest, LinesAndBoxesAreDrawnAmongTheTextInDrawingOrder) {
  const TColor navy = 0x64381F;
  // A navy band behind a run, a rule of 0.2 mm, a dashed one of 0.3 mm, a framed box, a box filled
  // and framed, in the order drawn. At 841 points high, 10 mm is 28 points, 20 mm 56, 30 mm 85.
  const std::string file = Export({{test::MakeBox(100, 100, 1900, 80, navy), TextRun("Head"),
                                    test::MakeLine(100, 200, 2000, 200, {2, 0x808080}),
                                    test::MakeLine(1000, 100, 1000, 300, {3, clBlack, TPenStyle::psDash}),
                                    test::MakeBox(100, 220, 500, 80, clNone, {5, clBlack}),
                                    test::MakeBox(700, 220, 500, 80, clYellow, {1, clRed})}});
  ASSERT_TRUE(SoundFile(file));
  EXPECT_EQ(file.find("/Version"), std::string::npos);  // nothing here needs more than PDF 1.2
  ASSERT_EQ(Streams(file).size(), 1u);
  // Every coordinate is truncated to whole points on its own, as a run's are; pen widths are kept
  // to a hundredth of a point (0.2 mm is 0.57); a dashed pen's dashes and gaps are three widths.
  EXPECT_TRUE(SameBytes(Streams(file)[0],
                        "q\r\n0.122 0.220 0.392 rg\r\n28 790 538 23 re f\r\nQ\r\n"  // the band, 10 mm to 200 mm
                        "BT\r\n/F0 10 Tf\r\n12 TL\r\n28 804 Td (Head) Tj \r\nET\r\n"      // the run over it
                        "q\r\n0.502 0.502 0.502 RG\r\n0.57 w\r\n28 785 m 566 785 l S\r\nQ\r\n"
                        "q\r\n0.000 0.000 0.000 RG\r\n0.85 w\r\n[2.55 2.55] 0 d\r\n283 813 m 283 756 l S\r\nQ\r\n"
                        "q\r\n0.000 0.000 0.000 RG\r\n1.42 w\r\n28 756 142 23 re S\r\nQ\r\n"  // framed only
                        "q\r\n1.000 1.000 0.000 rg\r\n1.000 0.000 0.000 RG\r\n0.28 w\r\n198 756 142 23 re B\r\nQ\r\n"));
  // A page of drawings alone is a page of the file.
  const std::string drawn = Export({{test::MakeLine(100, 100, 200, 100)}});
  ASSERT_TRUE(SoundFile(drawn));
  ASSERT_EQ(Streams(drawn).size(), 1u);
  EXPECT_EQ(Streams(drawn)[0], "q\r\n0.000 0.000 0.000 RG\r\n0.28 w\r\n28 813 m 56 813 l S\r\nQ\r\n");
}


// The bytes a zlib stream holds.
std::string Inflate(std::string_view Z) {
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Z.data()), Z.size()),
            Z_OK);
  out.resize(size);
  return out;
}

TEST_F(PDFFilterTest, PicturesAreImagesWrittenOnceAndDrawnScaledToTheirBoxes) {
  // The logo on two pages, the photo on the first: three image objects in all.
  const TPicture logo = test::LogoPicture(), photo = test::PhotoPicture();
  const std::string file = Export({{test::MakePicture(100, 100, 480, 240, logo), TextRun("Logo", Font("Arial", 10), 700),
                                    test::MakePicture(100, 1200, 640, 480, photo)},
                                   {test::MakePicture(100, 100, 480, 240, logo.WithDescription("Our logo"))}});
  ASSERT_TRUE(SoundFile(BeforeUpdate(file)));
  // Page 1 is object 5, its resources 9; then the page's pictures and font in drawing order: the
  // logo 10, the font 11, the photo 12; the logo's mask 13 is numbered as it is written.
  EXPECT_EQ(ObjectText(file, 9),
            "9 0 obj\r\n<<\r\n/Font << /F0 11 0 R >>\r\n/XObject << /Im1 10 0 R /Im2 12 0 R >>\r\n/ProcSet 8 0 R\r\n"
            ">>\r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 8), "8 0 obj\r\n[ /PDF /Text /ImageC ] \r\nendobj\r\n");
  const std::string logoHead =
      "10 0 obj\r\n<< /Length 248 /Type /XObject /Subtype /Image /Width 96 /Height 48 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Filter /FlateDecode /SMask 13 0 R >>\r\nstream\r\n";
  EXPECT_EQ(ObjectText(file, 10).substr(0, logoHead.size()), logoHead);
  const std::string maskHead =
      "13 0 obj\r\n<< /Length 141 /Type /XObject /Subtype /Image /Width 96 /Height 48 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Filter /FlateDecode >>\r\nstream\r\n";
  EXPECT_EQ(ObjectText(file, 13).substr(0, maskHead.size()), maskHead);
  // The JPEG's bytes as they came, for /DCTDecode.
  EXPECT_EQ(ObjectText(file, 12),
            "12 0 obj\r\n<< /Length " + std::to_string(photo.Bytes().size()) +
                " /Type /XObject /Subtype /Image /Width 160 /Height 120 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter /DCTDecode >>\r\nstream\r\n" +
                std::string(photo.Bytes()) + "\r\nendstream\r\nendobj\r\n");
  // The PNG's samples and alpha, decoded, in the streams.
  const std::vector<std::string> streams = Streams(file);
  ASSERT_EQ(streams.size(), 5u);  // the logo, its mask, the photo, each before the page's content
  const TPicturePixels pixels = DecodePicture(logo);
  std::string rgb, alpha;
  for (std::size_t i = 0; i < pixels.Rgba.size(); i += 4) {
    rgb.append(reinterpret_cast<const char*>(&pixels.Rgba[i]), 3);
    alpha += static_cast<char>(pixels.Rgba[i + 3]);
  }
  EXPECT_TRUE(SameBytes(Inflate(streams[0].substr(0, streams[0].size() - 2)), rgb));
  EXPECT_TRUE(SameBytes(Inflate(streams[1].substr(0, streams[1].size() - 2)), alpha));
  // Drawn in their boxes: the logo from 10 mm to 58 mm across (28 to 164 points), 10 mm to 34 mm
  // down; the photo from 120 mm to 168 mm down; each in a marked-content sequence whose alternate
  // text is its description. The second page names the same image, with the description it has
  // there.
  const std::string logoHere = "/Span << /Alt (Velto logo) >> BDC\r\nq\r\n136 0 0 68 28 745 cm\r\n/Im1 Do\r\nQ\r\nEMC\r\n";
  EXPECT_TRUE(SameBytes(streams[3].substr(0, logoHere.size()), logoHere));
  EXPECT_NE(streams[3].find("ET\r\n/Span << /Alt (The warehouse at dawn) >> BDC\r\nq\r\n181 0 0 136 28 365 cm\r\n"
                            "/Im2 Do\r\nQ\r\nEMC\r\n"),
            std::string::npos)
      << streams[3];
  EXPECT_EQ(streams[4], "/Span << /Alt (Our logo) >> BDC\r\nq\r\n136 0 0 68 28 745 cm\r\n/Im1 Do\r\nQ\r\nEMC\r\n");
  EXPECT_NE(file.find("\r\n<<\r\n/Font << /F0 11 0 R >>\r\n/XObject << /Im1 10 0 R >>\r\n/ProcSet "), std::string::npos);

  // The soft mask needs PDF 1.4: an update after the complete file gives the catalog its /Version.
  const std::size_t eof = file.find("%%EOF");
  const std::size_t xref = file.rfind("startxref\r\n", eof);
  const std::string first = file.substr(xref + 11, file.find("\r\n", xref + 11) - xref - 11);
  const std::string size = file.substr(file.rfind("/Size ", eof) + 6, 2);
  const std::string update = file.substr(eof);
  char offset[11];
  std::snprintf(offset, sizeof offset, "%010zu", eof + 7);
  EXPECT_TRUE(SameBytes(update, "%%EOF\r\n1 0 obj\r\n<< /Type /Catalog \r\n/Pages 3 0 R \r\n/Version /1.4 >> \r\nendobj\r\n"
                                "xref\r\n0 1\r\n0000000000 65535 f\r\n1 1\r\n" +
                                    std::string(offset) + " 00000 n\r\ntrailer\r\n<< /Root 1 0 R \r\n/Info 2 0 R \r\n/Prev " +
                                    first + " \r\n/Size " + size + " >> \r\nstartxref\r\n" +
                                    std::to_string(eof + 7 + 71) + "\r\n%%EOF"));
  EXPECT_EQ(file.substr(0, 10), "%PDF-1.2\r\n");
}


TEST_F(PDFFilterTest, LinksAreAnnotationsOverTheirRunsWrittenOnceTheirPagesAreKnown) {
  // Page 1: a web link and links to page 2 and to page 3, which never comes; page 2: a link back.
  const TFont f = Font("Arial", 10);
  TPDFFilter filter(Dir.File("links.pdf"));
  RunJob(filter, {{test::WithLink(TextRun("Web", f), TLink::Web("https://example.com/a(b)?c=\xC3\xA9")),
                   test::WithLink(TextRun("Next", f, 100, 200), TLink::ToPage(2)),
                   test::WithLink(TextRun("Gone", f, 100, 300), TLink::ToPage(3))},
                  {test::WithLink(TextRun("Back", f), TLink::ToPage(1)), TextRun("Plain", f, 100, 200)}});
  const std::string file = ReadFile(Dir.File("links.pdf"));
  ASSERT_TRUE(SoundFile(file));
  EXPECT_EQ(filter.Warnings(), (std::vector<std::string>{"the PDF leaves out 1 link to pages after its last page, page 2"}));
  // Page 1 (object 5) lists its annotations in array 11, which waits for page 2 (object 12) to be
  // numbered and is written at its end; page 2's array, 17, is written at once, before it.
  EXPECT_EQ(ObjectText(file, 5),
            "5 0 obj\r\n<< /Type /Page \r\n/Parent 4 0 R \r\n/MediaBox [0 0 595 841] \r\n/Resources 9 0 R\r\n"
            "/Annots 11 0 R\r\n/Contents 6 0 R >> \r\nendobj\r\n");
  EXPECT_NE(ObjectText(file, 12).find("/Annots 17 0 R\r\n"), std::string::npos);
  // The run's text box: from 10 mm across (28 points) and down (813 points up), as wide and as high
  // (15 pixels, 3967 µm: down to 802 points) as the capture measured it.
  EXPECT_EQ(ObjectText(file, 18),  // page 2's link, first written
            "18 0 obj\r\n<< /Type /Annot /Subtype /Link \r\n/Rect [28 802 50 813] \r\n/Border [0 0 0] \r\n"
            "/Dest [5 0 R /XYZ 0 841 null] >> \r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 17), "17 0 obj\r\n[ 18 0 R ] \r\nendobj\r\n");
  // Page 1's: the address's parentheses escaped and its UTF-8 as percent escapes; the link to page
  // 3 left out.
  EXPECT_EQ(ObjectText(file, 19),
            "19 0 obj\r\n<< /Type /Annot /Subtype /Link \r\n/Rect [28 802 48 813] \r\n/Border [0 0 0] \r\n"
            "/A << /S /URI /URI (https://example.com/a\\(b\\)?c=%C3%A9) >> >> \r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 20),
            "20 0 obj\r\n<< /Type /Annot /Subtype /Link \r\n/Rect [28 774 48 785] \r\n/Border [0 0 0] \r\n"
            "/Dest [12 0 R /XYZ 0 841 null] >> \r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 11), "11 0 obj\r\n[ 19 0 R 20 0 R ] \r\nendobj\r\n");
  EXPECT_EQ(ObjectText(file, 21), "");  // no annotation for page 3
}

TEST_F(PDFFilterTest, TenThousandPagesShowingOneLogoHoldItOnce) {
  const TPicture logo = test::LogoPicture();
  std::vector<TPage> pages(10000, TPage{test::MakePicture(100, 100, 480, 240, logo), TextRun("Page", Font("Arial", 10), 700)});
  const std::string file = Export(pages);
  auto count = [&](std::string_view What) {
    std::size_t n = 0;
    for (std::size_t at = file.find(What); at != std::string::npos; at = file.find(What, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("/Subtype /Image"), 2u);  // the logo and its mask
  EXPECT_EQ(count("\r\n/XObject << /Im1 10 0 R >>\r\n"), 10000u);
  EXPECT_EQ(count("\r\n/Im1 Do\r\n"), 10000u);
}

TEST(PDFPictures, JPEGFramesAreTakenAsTheyAreWhereReadersCanShowThem) {
  // A frame header alone: marker, length, precision, height, width, components (and theirs).
  auto jpeg = [](unsigned char Marker, unsigned char Precision, unsigned char Components) {
    std::string b = "\xFF\xD8\xFF\xE0" + std::string("\x00\x04\x00\x00", 4);  // an APP0 segment first
    b += "\xFF";
    b += static_cast<char>(Marker);
    b += std::string("\x00", 1) + static_cast<char>(8 + 3 * Components) + static_cast<char>(Precision);
    b += std::string("\x00\x10\x00\x20", 4) + static_cast<char>(Components);
    for (unsigned char c = 1; c <= Components; ++c) b += std::string(1, static_cast<char>(c)) + "\x11" + std::string(1, '\0');
    return b + "\xFF\xD9";
  };
  struct TCase {
    std::string Bytes;
    unsigned Marker, Precision, Components;
  };
  const TCase frames[] = {{jpeg(0xC0, 8, 3), 0xC0, 8, 3},
                          {jpeg(0xC2, 8, 1), 0xC2, 8, 1},
                          {jpeg(0xC3, 8, 3), 0xC3, 8, 3},
                          {std::string(test::PhotoPicture().Bytes()), 0xC0, 8, 3}};
  for (const TCase& c : frames) {
    const TJPEGFrame f = JPEGFrameOf(c.Bytes);
    EXPECT_EQ(f.Marker, c.Marker);
    EXPECT_EQ(f.Precision, c.Precision);
    EXPECT_EQ(f.Components, c.Components);
  }
  // Baseline and progressive frames go as they are, the second needing PDF 1.3; grey is DeviceGray.
  const TImageStreams progressive = EncodeImage(TPicture::FromBytes(jpeg(0xC2, 8, 1)));
  EXPECT_EQ(progressive.Entries,
            " /Type /XObject /Subtype /Image /Width 32 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Filter /DCTDecode");
  EXPECT_EQ(progressive.Data, jpeg(0xC2, 8, 1));
  EXPECT_EQ(progressive.Version, 3);
  EXPECT_EQ(EncodeImage(test::PhotoPicture()).Version, 2);
  // A lossless frame is decoded instead: data that cannot be decoded fail the job with the file's
  // name and the decoder's message, and no file is left.
  TTempDir dir;
  TPDFFilter filter(dir.File("broken.pdf"));
  try {
    RunJob(filter, {{test::MakePicture(100, 100, 100, 100, TPicture::FromBytes(jpeg(0xC3, 8, 3)))}});
    ADD_FAILURE() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("File Error: " + dir.File("broken.pdf") +
                                                  ": the JPEG picture cannot be decoded: "))
        << e.what();
  }
  EXPECT_TRUE(dir.Files().empty());
}


// A PNG file of RGB pixels (colour type 2, eight bits), rows top-down, with no filtering.
std::string MakePNG(int Width, int Height, const std::string& Rgb) {
  auto be32 = [](std::uint32_t V) {
    return std::string{static_cast<char>(V >> 24), static_cast<char>(V >> 16), static_cast<char>(V >> 8), static_cast<char>(V)};
  };
  auto chunk = [&](const std::string& Type, const std::string& Data) {
    const std::string body = Type + Data;
    return be32(static_cast<std::uint32_t>(Data.size())) + body +
           be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string raw;
  for (int y = 0; y < Height; ++y) raw += '\0' + Rgb.substr(static_cast<std::size_t>(3 * Width * y), static_cast<std::size_t>(3 * Width));
  std::string z(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf size = z.size();
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
  z.resize(size);
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", be32(Width) + be32(Height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT", z) + chunk("IEND", "");
}

TEST(PDFPictures, APictureOfGreyPixelsIsAGreyImage) {
  // Four pixels, grey; then one of them tinted: every channel must agree for a pixel to be grey.
  const std::string grey = std::string("\x00\x00\x00\x40\x40\x40\x80\x80\x80\xFF\xFF\xFF", 12);
  std::string tinted = grey;
  tinted[5] = '\x41';  // the second pixel's blue
  const TImageStreams g = EncodeImage(TPicture::FromBytes(MakePNG(2, 2, grey)));
  EXPECT_EQ(g.Entries, " /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode");
  EXPECT_TRUE(SameBytes(Inflate(g.Data), std::string("\x00\x40\x80\xFF", 4)));
  EXPECT_TRUE(g.Mask.empty());  // opaque: no soft mask, and nothing beyond PDF 1.2
  EXPECT_EQ(g.Version, 2);
  const TImageStreams c = EncodeImage(TPicture::FromBytes(MakePNG(2, 2, tinted)));
  EXPECT_FALSE(c.Gray);
  EXPECT_TRUE(SameBytes(Inflate(c.Data), tinted));
  // A page showing the grey one names /ImageB in its procedure set.
  TTempDir dir;
  TPDFFilterOptions& options = *VeltoFilters().PDFOptions;
  options.Compress = false;
  TPDFFilter filter(dir.File("grey.pdf"));
  RunJob(filter, {{test::MakePicture(100, 100, 100, 100, TPicture::FromBytes(MakePNG(2, 2, grey)))}});
  options.Compress = true;
  const std::string file = ReadFile(dir.File("grey.pdf"));
  EXPECT_NE(file.find("\r\n[ /PDF /Text /ImageB ] \r\n"), std::string::npos);
  EXPECT_EQ(file.find("/Version"), std::string::npos);
}


TEST(PDFPictures, APictureForgottenBeyondTheLimitIsWrittenAgainNeverMistaken) {
  // Room for one picture: the logo, the photo, the logo again write three images; the logo twice
  // and the photo, two. A copy of a picture with another description is the same picture.
  const TPicture logo = test::LogoPicture(), photo = test::PhotoPicture();
  const std::size_t room = std::max(logo.Bytes().size(), photo.Bytes().size());
  struct TCase {
    std::vector<TPicture> Shown;
    std::vector<std::int32_t> Numbers;
  };
  const TCase cases[] = {{{logo, photo, logo}, {1, 2, 3}},
                         {{logo, logo.WithDescription("Logo"), photo}, {1, 1, 2}},
                         {{photo, logo, logo, photo}, {1, 2, 2, 3}}};
  for (const TCase& c : cases) {
    TMemoryStream file;
    TPDFObjectWriter objects(file, "test.pdf", 4);
    TPDFPictures pictures(objects, room);
    std::vector<std::int32_t> numbers;
    for (const TPicture& p : c.Shown) {
      pictures.StartPage();
      numbers.push_back(pictures.ImageOf(p));
      pictures.WriteNewImages();
    }
    EXPECT_EQ(numbers, c.Numbers);
    EXPECT_EQ(pictures.ImageCount(), c.Numbers.back());
  }
}


}  // namespace
}  // namespace velto
