/*
 * Runs small reports through the Excel 4 filter and compares the binary result with bytes worked
 * out by hand. Some tests compare whole files, which hold the fixed head, the XF records of the
 * table, the style records, the LABEL cells and an end record, in that order. Others split the
 * file into records and follow a cell's XF number to its XF record, and from there to a font
 * number. Numbers in the byte strings are little-endian, and a record is a two-byte type, a
 * two-byte body length and the body.
 */
#include "formats/sheet/xls_filter.h"

#include <gtest/gtest.h>

#include "formats/sheet/xls_records.h"
#include "sheet_test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

using test::Hex;
using test::RunJob;
using test::SameBytes;
using test::TextRun;
using test::TPage;
using test::TRun;
using test::TTempDir;

// Everything an Excel file holds before its table XF records: BOF, CODEPAGE 1252, the format
// "General", the five seeded Arial 10 fonts and the twenty fixed XF records.
const std::string FileHead =
    Hex("09 04 06 00 00 00 10 00 00 00"
        "42 00 02 00 E4 04"
        "1E 00 08 00 07 47 65 6E 65 72 61 6C"
        "31 02 0C 00 C8 00 00 00 00 00 05 41 72 69 61 6C"
        "31 02 0C 00 C8 00 01 00 00 00 05 41 72 69 61 6C"
        "31 02 0C 00 C8 00 03 00 00 00 05 41 72 69 61 6C"
        "31 02 0C 00 C8 00 07 00 00 00 05 41 72 69 61 6C"
        "31 02 0C 00 C8 00 0F 00 00 00 05 41 72 69 61 6C"
        "43 04 0C 00 01 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 01 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 02 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 02 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 F5 FF 20 F4 00 CE 00 00 00 00"
        "43 04 0C 00 00 00 01 00 20 00 00 CE 00 00 00 00"
        "43 04 0C 00 05 21 F5 FF 20 F8 00 CE 00 00 00 00"
        "43 04 0C 00 05 1F F5 FF 20 F8 00 CE 00 00 00 00"
        "43 04 0C 00 05 20 F5 FF 20 F8 00 CE 00 00 00 00"
        "43 04 0C 00 05 1E F5 FF 20 F8 00 CE 00 00 00 00"
        "43 04 0C 00 05 0D F5 FF 20 F8 00 CE 00 00 00 00");

// These come after the XF records of the table and before the first cell, so they stand apart from
// FileHead: how many bytes lie between the two depends on the job.
const std::string StyleRecords =
    Hex("93 02 04 00 10 80 03 FF"
        "93 02 04 00 11 80 06 FF"
        "93 02 04 00 12 80 04 FF"
        "93 02 04 00 13 80 07 FF"
        "93 02 04 00 00 80 00 FF"
        "93 02 04 00 14 80 05 FF");

// A type and a zero length, with no body. Comparing it at the end of the whole string also shows
// that nothing is written after it.
const std::string EOFRecord = Hex("0A 00 00 00");

// Gives the bytes of the finished file. They are read while the filter still exists, so a file
// completed only by the filter's destructor would fail the comparison. The folder is declared
// first and so outlives the filter.
std::string Export(const std::vector<TPage>& Pages) {
  TTempDir dir;
  TXLSFilter filter(dir.File("report.xls"));
  RunJob(filter, Pages);
  return test::ReadFile(dir.File("report.xls"));
}

// The cells of a file: row, column, XF number and text of each LABEL record.
struct TCell {
  int Row, Col, XF;
  std::string Text;
};
// A LABEL body is row, column, XF number and text length, two bytes each, then the text from byte
// 8. The length check does not stop the loop, so a bad record is reported and the rest are still
// collected. Cells keep their file order, which the tests rely on when they index them.
std::vector<TCell> Cells(const std::vector<test::TSheetRecord>& Records) {
  std::vector<TCell> cells;
  for (const auto& r : test::RecordsWith(Records, 0x0204)) {
    std::string_view b = r.Body;
    EXPECT_EQ(test::WordAt(b, 6), b.size() - 8) << "text length of a LABEL";
    cells.push_back({test::WordAt(b, 0), test::WordAt(b, 2), test::WordAt(b, 4), std::string(b.substr(8))});
  }
  return cells;
}

// The 12-byte body of the XF record with number XF.
std::string XFBody(const std::vector<test::TSheetRecord>& Records, int XF) {
  // XF records carry no number of their own: the number is the position in the file, from 0. With
  // twenty fixed records in FileHead, the first format made for a table is number 20.
  auto xfs = test::RecordsWith(Records, 0x0443);
  EXPECT_LT(XF, static_cast<int>(xfs.size()));
  // EXPECT_LT does not end the function, so the range is tested again before the vector is
  // indexed.
  return XF < static_cast<int>(xfs.size()) ? xfs[static_cast<std::size_t>(XF)].Body : std::string();
}

TEST(XLSFilter, EmptyJobWritesTablesAndNoCell) {
  EXPECT_TRUE(SameBytes(Export({}), FileHead + StyleRecords + EOFRecord));
  // A page without runs changes nothing.
  EXPECT_TRUE(SameBytes(Export({{}}), FileHead + StyleRecords + EOFRecord));
}

// Both runs lie on one line and take columns 0 and 1 of row 0. Formats are numbered in order of
// first use: left becomes 20 (hex 14), right becomes 21 (hex 15). Each LABEL length is 0D, that is
// 13: eight fixed bytes and five of text.
TEST(XLSFilter, TwoCellsOfOneLine) {
  std::string file = Export({{TextRun("Total", 100), TextRun("12.50", 900, 100, taRightJustify)}});
  EXPECT_TRUE(
      SameBytes(file, FileHead +
                          Hex("43 04 0C 00 00 00 00 00 01 18 00 00 00 00 00 00"     // XF 20: font 0, left
                              "43 04 0C 00 00 00 00 00 03 18 00 00 00 00 00 00") +  // XF 21: font 0, right
                          StyleRecords +
                          Hex("04 02 0D 00 00 00 00 00 14 00 05 00 54 6F 74 61 6C"
                              "04 02 0D 00 00 00 01 00 15 00 05 00 31 32 2E 35 30") +
                          EOFRecord));
}

// Font numbers jump from 3 to 5, so a font at position 4 or later has its position plus one as its
// number: the fifth seeded font is 5, and the first new one, at position 5, is 6. The italic font
// comes twice to show that a new font is looked up before another is added.
TEST(XLSFilter, FontNumbersReuseSeededFontsAndSkipFour) {
  struct TCase {
    const char* Name;
    int Size;
    TFontStyles Style;
    int FontNumber;
  };
  using enum TFontStyle;
  const TCase cases[] = {
      {"Arial", 10, {}, 0},
      {"Arial", 10, {fsBold}, 1},
      {"Arial", 10, {fsBold, fsItalic}, 2},
      {"Arial", 10, {fsBold, fsItalic, fsUnderline}, 3},
      {"Arial", 10, {fsBold, fsItalic, fsUnderline, fsStrikeOut}, 5},
      {"Arial", 10, {fsItalic}, 6},  // a new font at position 5
      {"Times New Roman", 12, {}, 7},
      {"Arial", 10, {fsItalic}, 6},  // found again
  };
  TPage page;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The Y step of 50 puts each run on a row of its own, so that cells[i] belongs to case i.
    TRun run = TextRun("x", 100, 100 + 50.0 * static_cast<double>(i));
    run.Font.Name = cases[i].Name;
    run.Font.Size = cases[i].Size;
    run.Font.Style = cases[i].Style;
    page.push_back(run);
  }
  auto records = test::SplitRecords(Export({page}));
  auto cells = Cells(records);
  ASSERT_EQ(cells.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cells[i].Row, static_cast<int>(i));
    EXPECT_EQ(static_cast<unsigned char>(XFBody(records, cells[i].XF)[0]), cases[i].FontNumber)
        << "case " << i;
  }
  auto fonts = test::RecordsWith(records, 0x0231);
  ASSERT_EQ(fonts.size(), 7u);
  // Heights are in twentieths of a point: C8 is 200 for 10 points, F0 is 240 for 12. The third
  // byte holds the style bits, here 02 for italic, and the seventh the length of the name, 0F for
  // the 15 characters of "Times New Roman".
  EXPECT_TRUE(SameBytes(fonts[5].Body, Hex("C8 00 02 00 00 00 05 41 72 69 61 6C")));
  EXPECT_TRUE(SameBytes(fonts[6].Body, Hex("F0 00 00 00 00 00 0F") + "Times New Roman"));
}

TEST(XLSFilter, AlignmentAndFontShareOneXFOverPages) {
  // Rows run on over pages; a page without runs takes no row. Equal font and alignment share an XF.
  std::string file = Export({{TextRun("a"), TextRun("b", 100, 200, taCenter)},
                             {},
                             {TextRun("c"), TextRun("d", 500, 100, taRightJustify)}});
  auto records = test::SplitRecords(file);
  auto cells = Cells(records);
  ASSERT_EQ(cells.size(), 4u);
  struct {
    int Row, Col, XF;
    const char* Text;
    int Alignment;
  } expected[] = {{0, 0, 20, "a", 1}, {1, 0, 21, "b", 2}, {2, 0, 20, "c", 1}, {2, 1, 22, "d", 3}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cells[i].Row, expected[i].Row) << i;
    EXPECT_EQ(cells[i].Col, expected[i].Col) << i;
    EXPECT_EQ(cells[i].XF, expected[i].XF) << i;
    EXPECT_EQ(cells[i].Text, expected[i].Text) << i;
    // Byte 4 of an XF body holds the alignment: 1 is left, 2 centred, 3 right.
    EXPECT_EQ(XFBody(records, cells[i].XF)[4], expected[i].Alignment) << i;
  }
  // Twenty fixed records and three new ones for four cells, since "a" and "c" share one.
  EXPECT_EQ(test::RecordsWith(records, 0x0443).size(), 23u);
}

// The pair CR LF becomes one space, while a lone CR or LF stays. Lengths count the text after
// that: "A\r\nB" has four characters, but its text length is 3 and its record length 0B, that is 8
// + 3.
TEST(XLSFilter, CellTextsAsWritten) {
  struct TCase {
    std::string Text;
    std::string Label;  // the whole LABEL record at row 0, column 0, XF 20
  };
  const TCase cases[] = {
      {"", Hex("04 02 08 00 00 00 00 00 14 00 00 00")},
      {"A\r\nB", Hex("04 02 0B 00 00 00 00 00 14 00 03 00 41 20 42")},
      {"A\nB", Hex("04 02 0B 00 00 00 00 00 14 00 03 00 41 0A 42")},
      {"A\rB", Hex("04 02 0B 00 00 00 00 00 14 00 03 00 41 0D 42")},
      {"A\r\n\r\nB", Hex("04 02 0C 00 00 00 00 00 14 00 04 00 41 20 20 42")},
      {"12.50", Hex("04 02 0D 00 00 00 00 00 14 00 05 00 31 32 2E 35 30")},            // text, never a number
      {"caf\xE9 \x80", Hex("04 02 0E 00 00 00 00 00 14 00 06 00 63 61 66 E9 20 80")},  // bytes as captured
  };
  for (const TCase& c : cases) {
    std::string file = Export({{TextRun(c.Text)}});
    // The 16 bytes are the single XF record this job makes, a header of four and a body of twelve.
    // The cell starts after it and the style records.
    std::size_t labelAt = FileHead.size() + 16 + StyleRecords.size();
    EXPECT_TRUE(SameBytes(file.substr(labelAt), c.Label + EOFRecord)) << test::ToHex(c.Text);
  }
}

// The record length is a 16-bit field that also counts the eight fixed bytes, so a text can have
// 65535 - 8 = 65527 bytes. The second run is three bytes longer and loses just its "xyz".
TEST(XLSFilter, LongTextsAreCutOnlyWhereTheRecordLengthEnds) {
  const std::string kept(2100, 'k');
  const std::string longest(XLSMaxTextLength, 'm');
  auto cells = Cells(test::SplitRecords(Export({{TextRun(kept), TextRun(longest + "xyz", 100, 200)}})));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].Text, kept);
  // The number is written out because the next comparison would follow any change of
  // XLSMaxTextLength.
  EXPECT_EQ(cells[1].Text.size(), 65527u);
  EXPECT_EQ(cells[1].Text, longest);
}

// The name's length is stored in one byte, so 300 letters are cut to 255 and the length byte is
// FF.
TEST(XLSFilter, FontNameIsCutTo255Bytes) {
  TRun run = TextRun("x");
  run.Font.Name = std::string(300, 'N');
  auto fonts = test::RecordsWith(test::SplitRecords(Export({{run}})), 0x0231);
  ASSERT_EQ(fonts.size(), 6u);
  EXPECT_TRUE(SameBytes(fonts[5].Body, Hex("C8 00 00 00 00 00 FF") + std::string(255, 'N')));
}

TEST(XLSFilter, FontsPastTheOneByteNumberGetFontZero) {
  // 5 seeded fonts and 250 new ones fill the 255 addressable positions; the rest get font 0.
  TPage page;
  // Sizes start at 11 so that no run matches a seeded Arial 10. Each run needs its own row: 261 on
  // one line would pass the limit of 256 columns.
  for (int k = 0; k < 260; ++k) {
    TRun run = TextRun("f", 100, 100 + k * 10.0);
    run.Font.Size = 11 + k;
    page.push_back(run);
  }
  TRun again = TextRun("again", 100, 100 + 260 * 10.0);
  again.Font.Size = 11 + 249;  // the last font that got a number
  page.push_back(again);
  auto records = test::SplitRecords(Export({page}));
  EXPECT_EQ(test::RecordsWith(records, 0x0231).size(), 255u);
  auto cells = Cells(records);
  ASSERT_EQ(cells.size(), 261u);
  for (int k = 0; k < 261; ++k) {
    // New font k stands at position 5 + k and gets number k + 6, as 4 is skipped. So k = 249 gets
    // 255, the largest a byte holds, and k = 250 and later get 0. Cell 260 repeats the font of k =
    // 249, so a full table must still find the fonts it has.
    int expected = k < 250 ? k + 6 : 0;
    if (k == 260) expected = 255;
    // The cast keeps numbers from 128 up positive where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(XFBody(records, cells[static_cast<std::size_t>(k)].XF)[0]), expected)
        << "cell " << k;
  }
  for (const auto& xf : test::RecordsWith(records, 0x0443)) EXPECT_NE(xf.Body[0], 4);
}

// A lost font counts once, however many pages use it: 260 fonts on three pages leave 260 - 250 =
// 10, not 30. Exactly 250 new fonts still fit and give an empty warning.
TEST(XLSFilter, FontsPastTheTableAreCountedOnceForOneWarning) {
  struct TCase {
    int Fonts;    // distinct fonts of the report, none of them seeded
    int Repeats;  // pages that use all of them again
    int Lost;     // fonts without a number
    const char* Warning;
  };
  const TCase cases[] = {
      {250, 0, 0, ""},
      {251, 0, 1,
       "the sheet holds 255 fonts, the most an Excel 4 sheet can number: the runs in 1 more font are shown "
       "in "
       "Arial 10"},
      {260, 2, 10,
       "the sheet holds 255 fonts, the most an Excel 4 sheet can number: the runs in 10 more fonts are shown "
       "in "
       "Arial 10"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fonts);
    std::vector<TPage> pages(static_cast<std::size_t>(1 + c.Repeats));
    for (TPage& page : pages)
      for (int k = 0; k < c.Fonts; ++k) {
        TRun run = TextRun("f", 100, 100 + k * 10.0);
        run.Font.Size = 11 + k;
        page.push_back(run);
      }
    TTempDir dir;
    TXLSFilter filter(dir.File("report.xls"));
    RunJob(filter, pages);
    EXPECT_EQ(filter.FontsWithoutNumber(), c.Lost);
    EXPECT_EQ(filter.FontWarning(), c.Warning);
    // The next job counts afresh.
    RunJob(filter, {{TextRun("x", 100)}});
    EXPECT_EQ(filter.FontsWithoutNumber(), 0);
    EXPECT_EQ(filter.FontWarning(), "");
  }
}

// The texts of GridJob name their row and column, so the last cell's text shows that it holds its
// own run and not merely that a cell exists there.
TEST(XLSFilter, LastRowAndColumnAreWritten) {
  auto cells = Cells(test::SplitRecords(Export(test::GridJob(16384, 1, 64))));
  ASSERT_EQ(cells.size(), 16384u);
  EXPECT_EQ(cells.back().Row, 16383);
  EXPECT_EQ(cells.back().Text, "16383:0");
  cells = Cells(test::SplitRecords(Export(test::GridJob(1, 256))));
  ASSERT_EQ(cells.size(), 256u);
  EXPECT_EQ(cells.back().Col, 255);
  EXPECT_EQ(cells.back().Text, "0:255");
}

TEST(XLSFilter, CellsPastTheLimitsStopTheExport) {
  struct TCase {
    int Lines, RunsPerLine;
    std::vector<std::string> Message;
  };
  const TCase cases[] = {
      {16385, 1, {"Excel File (XLS)", "row 16384", "limit of 16384 rows (rows 0 to 16383)", "report.xls"}},
      {2, 257, {"Excel File (XLS)", "column 256", "limit of 256 columns (columns 0 to 255)", "report.xls"}},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    TXLSFilter filter(dir.File("report.xls"));
    try {
      RunJob(filter, test::GridJob(c.Lines, c.RunsPerLine, 64));
      ADD_FAILURE() << "no error for " << c.Lines << " lines of " << c.RunsPerLine << " runs";
    } catch (const ERangeError& e) {
      for (const std::string& part : c.Message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

// The font and XF builders give a body without the four-byte header, the label and code page
// builders a whole record. Style bits add up: underline 4 and strike-out 8 make 0C. Row 0x1234 is
// stored as 34 12.
TEST(XLSRecords, BuildersGiveTheRecordBytes) {
  TFont font;
  font.Name = "Courier New";
  font.Size = 9;
  font.Style = {TFontStyle::fsUnderline, TFontStyle::fsStrikeOut};
  EXPECT_TRUE(SameBytes(XLSFontKey(font), Hex("B4 00 0C 00 00 00 0B") + "Courier New"));
  EXPECT_TRUE(SameBytes(XLSXFKey(7, 0, taCenter), Hex("07 00 00 00 02 18 00 00 00 00 00 00")));
  EXPECT_TRUE(
      SameBytes(XLSLabelRecord(0x1234, 0xFF, 0x16, "ab"), Hex("04 02 0A 00 34 12 FF 00 16 00 02 00 61 62")));
  EXPECT_TRUE(SameBytes(XLSCodePageRecord(), Hex("42 00 02 00 E4 04")));
}

}  // namespace
}  // namespace velto
