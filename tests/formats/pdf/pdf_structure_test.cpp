// How a tagged PDF finds the tables of a page's lines, and which languages it takes.
#include "formats/pdf/pdf_structure.h"

#include <gtest/gtest.h>

#include "formats/pdf/pdf_filter.h"

namespace velto {
namespace {

// A run for the table finder: its anchor and alignment, its text's left edge and width in mm.
struct TCell {
  double Left;
  double Width;
  TAlignment Alignment = taLeftJustify;
  const char* Text = "x";
};
using TLines = std::vector<std::vector<TCell>>;

std::vector<TTable> Tables(const TLines& Lines, std::deque<TReportItem>& Items) {
  std::vector<std::vector<const TReportItem*>> lines;
  for (const auto& line : Lines) {
    lines.emplace_back();
    for (const TCell& c : line) {
      TReportItem& item = Items.emplace_back();
      item.TextLeft = static_cast<std::int32_t>(c.Left * 1000);
      item.Width = static_cast<std::int32_t>(c.Width * 1000);
      item.Alignment = c.Alignment;
      item.Left = c.Alignment == taRightJustify ? item.TextLeft + item.Width
                  : c.Alignment == taCenter     ? item.TextLeft + item.Width / 2
                                                : item.TextLeft;
      item.Text = c.Text;
      lines.back().push_back(&item);
    }
  }
  return FindTables(lines);
}

constexpr TAlignment R = taRightJustify;

TEST(PDFStructure, TablesAreConsecutiveLinesWhoseRunsStandInColumns) {
  // A heading over figures: the heading left-aligned, the amounts right-aligned under it.
  const std::vector<TCell> head = {{10, 20, taLeftJustify, "Item"}, {80, 15, taLeftJustify, "Amount"}};
  const std::vector<TCell> row = {{10, 30, taLeftJustify, "Paper"}, {78, 17, R, "12.00"}};
  struct TCase {
    const char* Name;
    TLines Lines;
    // Each table: first line, rows, columns, header row, and the columns of its last row's runs.
    struct TExpected {
      std::size_t First, Rows, Columns;
      bool Header;
      std::vector<std::int32_t> LastRow;
    };
    std::vector<TExpected> Tables;
  } cases[] = {
      {"heading and two rows", {head, row, row}, {{0, 3, 2, true, {0, 1}}}},
      {"texts alone have no header row",
       {{{10, 20, taLeftJustify, "Name"}, {80, 15, taLeftJustify, "Town"}},
        {{10, 20, taLeftJustify, "Ann"}, {80, 15, taLeftJustify, "Bern"}}},
       {{0, 2, 2, false, {0, 1}}}},
      {"lines of one run", {{{10, 20}}, {{10, 20}}, {{10, 20}}}, {}},
      {"a title, then the table", {{{10, 60}}, head, row}, {{1, 2, 2, true, {0, 1}}}},
      {"first two lines of other counts", {head, {{10, 30}, {50, 10}, {78, 17, R}}}, {}},
      {"runs that do not overlap", {head, {{40, 10}, {100, 10}}}, {}},
      // A total skips a column: its cells stand in the columns it is set in.
      {"a row that skips a column",
       {{{10, 20}, {40, 10, R}, {80, 15, R}}, {{10, 20}, {40, 10, R}, {80, 15, R}}, {{10, 20}, {80, 15, R}}},
       {{0, 3, 3, false, {0, 2}}}},
      // The run set between two columns ends the table; the lines after it may start another.
      {"a run between columns",
       {head, row, {{45, 20}, {78, 17, R}}, row, row},
       {{0, 2, 2, true, {0, 1}}, {3, 2, 2, false, {0, 1}}}},
      {"a run set otherwise than its column",
       {head, row, {{10, 30}, {85, 10, taLeftJustify}}},
       {{0, 2, 2, true, {0, 1}}}},
      {"a run across two columns", {head, row, {{10, 80}}}, {{0, 2, 2, true, {0, 1}}}},
  };
  for (const TCase& c : cases) {
    std::deque<TReportItem> items;
    const std::vector<TTable> tables = Tables(c.Lines, items);
    ASSERT_EQ(tables.size(), c.Tables.size()) << c.Name;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      EXPECT_EQ(tables[t].FirstLine, c.Tables[t].First) << c.Name;
      EXPECT_EQ(tables[t].Lines, c.Tables[t].Rows) << c.Name;
      EXPECT_EQ(tables[t].Columns, c.Tables[t].Columns) << c.Name;
      EXPECT_EQ(tables[t].HeaderRow, c.Tables[t].Header) << c.Name;
      ASSERT_EQ(tables[t].ColumnOf.size(), tables[t].Lines) << c.Name;
      EXPECT_EQ(tables[t].ColumnOf.back(), c.Tables[t].LastRow) << c.Name;
    }
  }
}

TEST(PDFStructure, LanguageTags) {
  for (const char* good : {"en", "en-GB", "de-CH", "zh-Hant-TW", "sr-Latn-RS", "es-419", "gsw"})
    EXPECT_TRUE(IsLanguageTag(good)) << good;
  for (const char* bad :
       {"", "e", "en_GB", "en-", "-en", "1en", "en--GB", "english language", "en-GB-toolongsub", "en-G(B"})
    EXPECT_FALSE(IsLanguageTag(bad)) << bad;
}

}  // namespace
}  // namespace velto
