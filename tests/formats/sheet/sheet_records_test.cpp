/*
 * Checks the building blocks of worksheet export: packing a number into two bytes, fitting text to
 * a cell, numbering keys, testing cell limits and wording the warning about left-out drawings.
 * These tests work on values they build themselves, mostly as tables of inputs and expected
 * results. The two registry tests instead use the filter library and options shared by the whole
 * process, so a change one makes there outlasts it.
 */
#include "formats/sheet/sheet_records.h"

#include <gtest/gtest.h>

#include "formats/sheet/key_table.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/filter_library.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::Hex;
using test::SameBytes;

// The second byte is the value divided by 256, rounded toward zero, then cut to 8 bits. So -1
// gives FF 00 and not FF FF, because -1 / 256 is 0, while 65536 gives 256 and wraps to 00.
TEST(WordToStr, LowByteThenTruncatedQuotient) {
  struct {
    std::int32_t Value;
    const char* Bytes;
  } cases[] = {
      {0, "00 00"},     {1, "01 00"},     {255, "FF 00"},   {256, "00 01"}, {1252, "E4 04"},
      {65535, "FF FF"}, {65536, "00 00"}, {65537, "01 00"}, {-1, "FF 00"},  {-256, "00 FF"},
  };
  for (const auto& c : cases) EXPECT_TRUE(SameBytes(WordToStr(c.Value), Hex(c.Bytes))) << c.Value;
}

TEST(CellText, ReplacesCRLFPairsOnly) {
  struct {
    std::string Text, Cell;
  } cases[] = {
      {"A\r\nB", "A B"}, {"A\r\n\r\nB", "A  B"}, {"\r\n", " "}, {"A\nB", "A\nB"},
      {"A\rB", "A\rB"},  {"\n\r", "\n\r"},       {"", ""},
  };
  // The limit of 100 is longer than any text here, so only the replacement can change the result.
  for (const auto& c : cases) EXPECT_EQ(CellText(c.Text, 100), c.Cell) << test::ToHex(c.Text);
  // The cut comes after the replacement.
  EXPECT_EQ(CellText("ab\r\ncdef", 4), "ab c");
}

TEST(KeyTable, KeysWithZeroBytesKeepTheirPositions) {
  TKeyTable table;
  // The explicit lengths keep the zero bytes; built from the bare literals, all three keys would
  // be empty strings and share one position.
  const std::string a("\x00\x01", 2), b("\x00\x02", 2), c("\x00", 1);
  EXPECT_EQ(table.IndexOf(a), 0);
  EXPECT_EQ(table.IndexOf(b), 1);
  EXPECT_EQ(table.IndexOf(c), 2);
  EXPECT_EQ(table.IndexOf(a), 0);
  // Find reports an unknown key as -1 without adding it, unlike IndexOf, so the count below stays
  // at three.
  EXPECT_EQ(table.Find("\x01"), -1);
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table[1], b);
}

TEST(SheetRegistry, WritersComeFirstInTheirOrder) {
  const auto& filters = ExportFilterLibrary.Filters();
  // Must be an ASSERT: with fewer entries the indexing below would read past the end.
  ASSERT_GE(filters.size(), 3u);
  EXPECT_EQ(filters[0], &FilterClassOf<TWK1Filter>());
  EXPECT_EQ(filters[1], &FilterClassOf<TWQ1Filter>());
  EXPECT_EQ(filters[2], &FilterClassOf<TXLSFilter>());
  struct {
    std::unique_ptr<TExportFilter> Filter;
    const char* Name;
    const char* Extension;
  } cases[] = {
      {std::make_unique<TWK1Filter>("x"), "Lotus 123 File", "WK1"},
      {std::make_unique<TWQ1Filter>("x"), "Quattro File", "WQ1"},
      {std::make_unique<TXLSFilter>("x"), "Excel File", "XLS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Filter->GetFilterName(), c.Name);
    EXPECT_EQ(c.Filter->GetDescription(), c.Name);
    EXPECT_EQ(c.Filter->GetExtension(), c.Extension);
    EXPECT_NE(ExportFilterLibrary.FindByExtension(c.Extension), nullptr);
  }
}

TEST(SheetRegistry, VisibleWithdrawsAndAddsTheWriter) {
  TVeltoOptions& options = VeltoFilters();
  struct {
    TVeltoFilterOptions* Options;
    const TExportFilterClass* Class;
  } cases[] = {
      {options.WK1Options, &FilterClassOf<TWK1Filter>()},
      {options.WQ1Options, &FilterClassOf<TWQ1Filter>()},
      {options.XLSOptions, &FilterClassOf<TXLSFilter>()},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.Options->Visible());
    c.Options->SetVisible(false);  // already false: still withdraws
    EXPECT_FALSE(ExportFilterLibrary.Contains(*c.Class));
    // Also leaves each writer registered for tests that run later in the process.
    c.Options->SetVisible(true);
    EXPECT_TRUE(c.Options->Visible());
    EXPECT_TRUE(ExportFilterLibrary.Contains(*c.Class));
  }
}

TEST(CheckCell, NamesTheFormatItsLimitAndTheFile) {
  // The two numbers are the highest row and column indexes, not counts: 99 allows 100 rows, and
  // row 100 is the first refused.
  const TSheetLimits limits{"Some File", "SOM", 99, 9};
  EXPECT_NO_THROW(CheckCell(limits, "out.som", 99, 9));
  EXPECT_NO_THROW(CheckCell(limits, "out.som", 0, 0));
  try {
    CheckCell(limits, "out.som", 100, 0);
    // Without this, a call that throws nothing would pass unnoticed.
    ADD_FAILURE() << "row 100 passed";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(
        e.what(),
        "Some File (SOM) \"out.som\": row 100 is past the format's limit of 100 rows (rows 0 to 99); the "
        "export stops here");
  }
  EXPECT_THROW(CheckCell(limits, "out.som", 5, 10), ERangeError);
  EXPECT_THROW(CheckCell(limits, "out.som", -1, 0), ERangeError);
}

// The one warning of a job's left-out drawings names only the kinds counted, in one sentence.
TEST(LeftOut, TheWarningNamesTheKindsCounted) {
  struct TCase {
    // Initialized as lines, boxes, pictures, links, though the warning lists pictures first: {1,
    // 2, 3, 4} reads as 3 pictures, 1 line, 2 boxes and 4 links.
    TLeftOut Counts;
    const char* Warning;
  } cases[] = {
      {{}, ""},
      {{0, 0, 1, 0}, "Excel File: 1 picture was left out: why"},
      {{2, 1, 0, 0}, "Excel File: 2 lines and 1 box were left out: why"},
      {{1, 2, 3, 4}, "Excel File: 3 pictures, 1 line, 2 boxes and 4 links were left out: why"},
      {{0, 0, 0, 1}, "Excel File: 1 link was left out: why"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Counts.Warning("Excel File", "why"), c.Warning);
  TLeftOut counted;
  TReportItem text, linked, line, box, picture;
  const TLink link = TLink::ToPage(2);
  linked.Link = &link;
  line.ItemType = riLine;
  box.ItemType = riShape;
  picture.ItemType = riImage;
  // The plain text adds nothing, the linked one counts only as a link, and the line passed twice
  // counts twice.
  counted.AddAll({&text, &linked, &line, &box, &picture, &line});
  EXPECT_EQ(counted.Warning("F", "why"), "F: 1 picture, 2 lines, 1 box and 1 link were left out: why");
}

}  // namespace
}  // namespace velto
