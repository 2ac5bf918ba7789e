// The records of worksheets as data: number and date cells, their number formats and cell
// formats, and column widths, in the Excel (BIFF4), Lotus (WK1) and Quattro (WQ1) writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "formats/sheet/cell_value.h"
#include "formats/sheet/lotus_records.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "formats/sheet/xls_records.h"
#include "interop/placement.h"
#include "sheet_test_support.h"
#include <velto/wk1_options.h>
#include <velto/wq1_options.h>
#include <velto/xls_options.h>

namespace velto {
namespace {

using test::Hex;
using test::RunJob;
using test::SameBytes;
using test::TextRun;
using test::TPage;
using test::TSheetRecord;
using test::TTempDir;
using test::WordAt;

// Sets a writer's options for as long as it lives.
class TSheetOptionsScope {
 public:
  // Reads the two old values before the body overwrites them. Options is held by reference and
  // belongs to the writer itself, so the change reaches each export that runs during the scope.
  TSheetOptionsScope(TSheetOptions& Options, TNumberStyle Numbers, TColumnPlacement Columns)
      : Options(Options), Saved{Options.Numbers, Options.Columns} {
    Options.Numbers = Numbers;
    Options.Columns = Columns;
  }
  // Puts back both values even when an ASSERT leaves the test early, so later tests find the
  // options as they were.
  ~TSheetOptionsScope() {
    Options.Numbers = Saved.first;
    Options.Columns = Saved.second;
  }
  // A copy would restore the saved values a second time, possibly over a newer scope's settings.
  TSheetOptionsScope(const TSheetOptionsScope&) = delete;
  TSheetOptionsScope& operator=(const TSheetOptionsScope&) = delete;

 private:
  TSheetOptions& Options;
  std::pair<TNumberStyle, TColumnPlacement> Saved;
};

// Runs one job through a fresh filter and returns the file's bytes. The read comes before the
// temporary directory goes out of scope, and while the filter still lives, so RunJob has to leave
// a finished file.
template <class TFilter>
std::string Export(const std::string& Name, const std::vector<TPage>& Pages) {
  TTempDir dir;
  TFilter filter(dir.File(Name));
  RunJob(filter, Pages);
  return test::ReadFile(dir.File(Name));
}

// Reads eight little-endian bytes, from the highest down: 00 00 00 00 00 00 F8 3F gives
// 0x3FF8000000000000, which is 1.5. Without the cast to unsigned char, a byte such as F8 could be
// sign-extended and overwrite the bits above it.
double DoubleAt(std::string_view S, std::size_t Offset) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i)
    bits = bits << 8 | static_cast<unsigned char>(S[Offset + static_cast<std::size_t>(i)]);
  return std::bit_cast<double>(bits);
}

// Joins two little-endian words, low word first: 8B 13 00 00 gives 0x0000138B. The high word is
// widened to unsigned before the shift, so its top bit never lands in the sign of an int.
std::uint32_t LongAt(std::string_view S, std::size_t Offset) {
  return static_cast<std::uint32_t>(WordAt(S, Offset)) | static_cast<std::uint32_t>(WordAt(S, Offset + 2))
                                                             << 16;
}

// Gives Records.size() when no record has one of the opcodes, so a caller must compare with the
// size before indexing.
std::size_t FirstIndexOf(const std::vector<TSheetRecord>& Records,
                         std::initializer_list<std::uint16_t> Opcodes) {
  for (std::size_t i = 0; i < Records.size(); ++i)
    if (std::find(Opcodes.begin(), Opcodes.end(), Records[i].Opcode) != Opcodes.end()) return i;
  return Records.size();
}

TEST(XLSRecords, NumberRKFormatAndColInfoBytes) {
  // The 14 body bytes (0E 00) are row, column and XF as words, low byte first, then the double.
  // Row 0x0102 thus appears as 02 01.
  EXPECT_TRUE(SameBytes(XLSNumberRecord(0x0102, 3, 0x15, 1.5),
                        Hex("03 02 0E 00 02 01 03 00 15 00 00 00 00 00 00 00 F8 3F")));
  EXPECT_TRUE(SameBytes(XLSNumberRecord(0, 0, 20, -0.1),
                        Hex("03 02 0E 00 00 00 00 00 14 00 9A 99 99 99 99 99 B9 BF")));
  std::string rk;
  // The RK value is passed ready-made and written as it stands. The function appends, which is why
  // the string is cleared before the next cell.
  AppendXLSRKRecord(rk, 7, 4, 22, 0x00000498);
  EXPECT_TRUE(SameBytes(rk, Hex("7E 02 0A 00 07 00 04 00 16 00 98 04 00 00")));
  // A number cell is RK where that holds the value exactly, else NUMBER.
  rk.clear();
  // 294 becomes 294 << 2 | 2 = 0x49A, stored as 9A 04 00 00.
  AppendXLSNumberCell(rk, 1, 2, 20, 294);
  EXPECT_TRUE(SameBytes(rk, Hex("7E 02 0A 00 01 00 02 00 14 00 9A 04 00 00")));
  rk.clear();
  AppendXLSNumberCell(rk, 1, 2, 20, 1.0 / 3);
  EXPECT_TRUE(SameBytes(rk, XLSNumberRecord(1, 2, 20, 1.0 / 3)));
  // BIFF4's FORMAT: the format's number, a length byte, the string (Windows-1252).
  EXPECT_TRUE(SameBytes(XLSFormat4Record(3, "\"\x80 \"#,##0.00"),
                        Hex("1E 04 0F 00 03 00 0C 22 80 20 22 23 2C 23 23 30 2E 30 30")));
  EXPECT_TRUE(SameBytes(XLSFormat4Record(0, "General"), Hex("1E 04 0A 00 00 00 07 47 65 6E 65 72 61 6C")));
  EXPECT_TRUE(
      SameBytes(XLSColInfoRecord(2, 2, 0x0B6D, 14), Hex("7D 00 0C 00 02 00 02 00 6D 0B 0E 00 00 00 00 00")));
  // A cell XF with a number format of its own says so (0x04) beside its font and alignment.
  EXPECT_TRUE(SameBytes(XLSXFKey(6, 2, taRightJustify), Hex("06 02 00 00 03 1C 00 00 00 00 00 00")));
  EXPECT_TRUE(SameBytes(XLSXFKey(6, 0, taRightJustify), Hex("06 00 00 00 03 18 00 00 00 00 00 00")));
}

// The two low bits of an RK value tell its form: 2 marks a 30-bit signed integer, 1 a value to be
// divided by 100. So 0.89 is stored as 89 << 2 | 3 = 359. With the 2 clear, the other 30 bits are
// the top of a double, which is how -0.0 keeps the sign an integer zero would lose.
TEST(XLSRecords, RKFormOnlyWhereItGivesBackTheValue) {
  struct {
    double Value;
    std::optional<std::uint32_t> RK;
  } cases[] = {
      {294, 294u << 2 | 2},
      {-170, static_cast<std::uint32_t>(-170) << 2 | 2},
      {1112.5, 111250u << 2 | 3},
      {0.89, 89u << 2 | 3},
      {-69.31, static_cast<std::uint32_t>(-6931) << 2 | 3},
      {46013, 46013u << 2 | 2},  // a date: 2025-12-22
      {536870911, 536870911u << 2 | 2},
      {536870912, 0x41C00000u},  // 2^29: past the integers, but its double ends in 34 zero bits
      {-0.0, 0x80000000u},
      {0.25, 25u << 2 | 3},
      {1.0 / 3, std::nullopt},
      {1234567.891, std::nullopt},  // hundredths past 30 bits
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XLSRKValue(c.Value), c.RK) << c.Value;
    if (c.RK) {
      // Compares bit patterns, because == takes -0.0 and 0.0 for equal and would miss a lost sign.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(XLSRKDecode(*c.RK)), std::bit_cast<std::uint64_t>(c.Value));
    }
  }
}

// Widths are in 1/256 of a digit and are rounded up. For an empty text the margins give 1323 * 256
// / 1852 = 182.9, so 183, and the digit of room brings it to 439.
TEST(XLSRecords, ColumnWidthInDigitsWithTheMargins) {
  // The digit 1852 µm (7 pixels); the margins 1323 µm; one digit of room.
  EXPECT_EQ(XLSColumnWidth(0, 1852), (1323 * 256 + 1851) / 1852 + 256);
  // Text and margins together make exactly ten digits, 10 * 256 = 2560, so nothing is rounded
  // here. One micrometre more, in the next check, gives 2560.14 and so 2561.
  EXPECT_EQ(XLSColumnWidth(1852 * 10 - 1323, 1852), 2560 + 256);
  EXPECT_EQ(XLSColumnWidth(1852 * 10 - 1322, 1852), 2561 + 256);  // rounded up: the text fits
  // Two metres would be over a thousand digits. The cap of 255 digits is 65280, which still fits
  // the record's 16-bit width field.
  EXPECT_EQ(XLSColumnWidth(2'000'000, 1852), 255 * 256);
  EXPECT_EQ(XLSColumnWidth(-5, 1852), XLSColumnWidth(0, 1852));
}

TEST(LotusRecords, NumberAndColumnWidthBytes) {
  // Here the column comes before the row, the reverse of the Excel records: after format byte A2
  // stand column 4 and then row 0x0102.
  EXPECT_TRUE(SameBytes(LotusNumberRecord(0xA2, 4, 0x0102, 1.5),
                        Hex("0E 00 0D 00 A2 04 00 02 01 00 00 00 00 00 00 F8 3F")));
  EXPECT_TRUE(SameBytes(LotusColumnWidthRecord(3, 17), Hex("08 00 03 00 03 00 11")));
  EXPECT_EQ(LotusColumnWidth(0, 1852), 1);
  EXPECT_EQ(LotusColumnWidth(1852 * 8, 1852), 9);  // eight characters and the margin
  // One micrometre past eight characters counts as a ninth, and the margin makes ten.
  EXPECT_EQ(LotusColumnWidth(1852 * 8 + 1, 1852), 10);
  // A thousand characters are cut to the largest width, 240.
  EXPECT_EQ(LotusColumnWidth(1852 * 1000, 1852), 240);
}

// The byte is made of three parts: 0x80 for protected, three bits for the kind of format, and four
// low bits for the decimals, or for the variant in a special format. "12.5%" is 0x80 | 0x30 | 1 =
// 0xB1.
TEST(LotusRecords, FormatByteNearestToTheLook) {
  auto number = [](const char* Text) { return ReadCell(Text, TNumberStyle::Point); };
  struct {
    const char* Text;
    std::uint8_t Format;
  } cases[] = {
      {"12.50", 0x82},          // fixed, 2 decimals, protected like the labels
      {"12", 0x80},             // fixed, no decimals
      {"1,250", 0xC0},          // comma
      {"1,112.500", 0xC3},      // comma, 3 decimals
      {"\x80 294.00", 0xA2},    // currency
      {"$1,316.89", 0xA2},      // currency (digits grouped all the same)
      {"(\x80 170.00)", 0xA2},  // currency, negative in parentheses
      {"-5%", 0xB0},            // percent
      {"12.5%", 0xB1},          // percent, 1 decimal
      {"2026-12-22", 0xF2},     // special: day-month-year
  };
  for (const auto& c : cases) {
    const TCellValue v = number(c.Text);
    // A text that was not read as a number or date has no look to test, so the case stops here
    // rather than comparing a meaningless byte.
    ASSERT_NE(v.Kind, TCellKind::Text) << c.Text;
    EXPECT_EQ(LotusFormatByte(v), c.Format) << c.Text;
  }
  TCellValue many = number("1.5");
  // Unlimited, 20 (0x14) would spill into the kind's bits and turn 0x80 into 0x94, another kind of
  // format.
  many.Look.Decimals = 20;
  EXPECT_EQ(LotusFormatByte(many), 0x8F);  // the decimals' four bits hold at most 15
}

// The invoice as Excel writes it with numbers and columns by position.
class XLSInvoice : public ::testing::Test {
 protected:
  // The options are needed only during the export. They are restored when SetUp returns, and the
  // tests then work on the parsed records alone.
  void SetUp() override {
    TSheetOptionsScope options(XLSFilterOptions(), TNumberStyle::Point, TColumnPlacement::Position);
    Records = test::SplitRecords(Export<TXLSFilter>("invoice.xls", test::InvoiceReport()));
  }
  // The format string of XF number XF.
  std::string FormatOf(int XF) const {
    // Follows a cell's XF number to its format string: XF records are counted from 0 in file
    // order, byte 1 of the XF body picks the FORMAT record, and its string starts after a two-byte
    // number and a length byte. An index out of range throws from at() and fails the test.
    auto xfs = test::RecordsWith(Records, 0x0443);
    auto formats = test::RecordsWith(Records, 0x041E);
    const std::size_t f = static_cast<unsigned char>(xfs.at(static_cast<std::size_t>(XF)).Body[1]);
    const std::string& body = formats.at(f).Body;
    EXPECT_EQ(WordAt(body, 0), f) << "the number a FORMAT record gives itself";
    return body.substr(3, static_cast<unsigned char>(body[2]));
  }
  std::vector<TSheetRecord> Records;
};

TEST_F(XLSInvoice, FormatsAfterGeneralAndCellFormatsCarryingThem) {
  // Every FORMAT record is BIFF4's, General first, then each format of the invoice's numbers and
  // dates once.
  EXPECT_TRUE(test::RecordsWith(Records, 0x001E).empty());
  std::vector<std::string> strings;
  for (const auto& f : test::RecordsWith(Records, 0x041E)) strings.push_back(f.Body.substr(3));
  ASSERT_FALSE(strings.empty());
  EXPECT_EQ(strings[0], "General");
  // Built from the same texts through ReadCell, so the expectation follows the report if its
  // amounts change.
  std::set<std::string> expected;
  const std::vector<TPage> invoice = test::InvoiceReport();
  for (const test::TRun& run : invoice[0]) {
    const TCellValue v = ReadCell(run.Text, TNumberStyle::Point);
    if (v.Kind == TCellKind::Date) expected.insert(std::string(DateFormat));
    if (v.Kind == TCellKind::Number) expected.insert(NumberFormatOf(v.Look));
  }
  EXPECT_EQ(std::set<std::string>(strings.begin() + 1, strings.end()), expected);
  // The sets compared above hide duplicates; only the count shows a format written twice.
  EXPECT_EQ(strings.size(), expected.size() + 1) << "a format written twice";

  // Each cell's record and the format of its XF: texts are LABELs in General, numbers and dates
  // RK (every amount of the invoice is a whole number of cents) in the format of their text.
  struct TSeen {
    std::uint16_t Opcode;
    int Row, Col;
    std::string Format;
  };
  std::vector<TSeen> seen;
  // LABEL, RK and NUMBER bodies all begin with row, column and XF, so one reading serves the
  // three.
  for (const auto& r : Records)
    if (r.Opcode == 0x0204 || r.Opcode == 0x027E || r.Opcode == 0x0203)
      seen.push_back({r.Opcode, WordAt(r.Body, 0), WordAt(r.Body, 2), FormatOf(WordAt(r.Body, 4))});
  for (const TSeen& s : seen) {
    if (s.Opcode == 0x0204) {
      EXPECT_EQ(s.Format, "General") << s.Row << "," << s.Col;
    }
    if (s.Opcode == 0x0203)
      ADD_FAILURE() << "a NUMBER record where RK holds the value: " << s.Row << "," << s.Col;
  }
  std::size_t rk = 0;
  for (const auto& r : test::RecordsWith(Records, 0x027E)) {
    ++rk;
    const double v = XLSRKDecode(LongAt(r.Body, 6));
    EXPECT_TRUE(std::isfinite(v));
  }
  // Five item lines of five numbers or dates, the invoice's date, three totals.
  EXPECT_EQ(rk, 5u * 4 + 1 + 3);
  // The XF records of number cells keep the run's font and alignment beside the format.
  for (const auto& r : test::RecordsWith(Records, 0x027E)) {
    const auto xfs = test::RecordsWith(Records, 0x0443);
    const std::string& xf = xfs.at(WordAt(r.Body, 4)).Body;
    // 0x1C is 0x18 for font and alignment plus 0x04 for the number format. Losing either part
    // would make the cell fall back on its parent style for it.
    EXPECT_EQ(static_cast<unsigned char>(xf[5]), 0x1C);
    EXPECT_NE(static_cast<unsigned char>(xf[1]), 0);
  }
}

TEST_F(XLSInvoice, ColumnWidthsBeforeTheCells) {
  const std::size_t first = FirstIndexOf(Records, {0x007D});
  const std::size_t cells = FirstIndexOf(Records, {0x0204, 0x027E, 0x0203});
  ASSERT_LT(first, Records.size());
  EXPECT_EQ(Records[first - 1].Opcode, 0x0293) << "COLINFO after the STYLE records";
  auto colinfo = test::RecordsWith(Records, 0x007D);
  // The first cell follows directly after the last COLINFO, so the width records are contiguous
  // and none comes late.
  EXPECT_EQ(first + colinfo.size(), cells);
  int maxCol = 0;
  for (const auto& r : Records)
    if (r.Opcode == 0x0204 || r.Opcode == 0x027E) maxCol = std::max<int>(maxCol, WordAt(r.Body, 2));
  // One record for each column from 0 to the last one used, including a column without cells
  // between them.
  ASSERT_EQ(colinfo.size(), static_cast<std::size_t>(maxCol) + 1);
  for (std::size_t c = 0; c < colinfo.size(); ++c) {
    const std::string& b = colinfo[c].Body;
    EXPECT_EQ(WordAt(b, 0), c);
    EXPECT_EQ(WordAt(b, 2), c);
    // 256 is the one digit of room alone; the margins must add to it.
    EXPECT_GT(WordAt(b, 4), 256) << "column " << c;
    EXPECT_EQ(WordAt(b, 6), XLSDefaultCellXF);
  }
}

TEST(XLSData, NumbersOnWithoutNumbersInTheReportChangeNothing) {
  const std::vector<TPage> job = {{TextRun("Total"), TextRun("ACC-1042", 900), TextRun("007", 1500)}};
  // Exported before the scope below changes the options, so this is the file to compare with.
  // "007" and "ACC-1042" must stay texts, or the bytes would differ.
  const std::string off = Export<TXLSFilter>("a.xls", job);
  TSheetOptionsScope options(XLSFilterOptions(), TNumberStyle::Comma, TColumnPlacement::Order);
  EXPECT_TRUE(SameBytes(Export<TXLSFilter>("a.xls", job), off));
}

TEST(XLSData, TwoCellsOfOneLineAsNumbers) {
  TSheetOptionsScope options(XLSFilterOptions(), TNumberStyle::Point, TColumnPlacement::Order);
  const auto records = test::SplitRecords(
      Export<TXLSFilter>("a.xls", {{TextRun("Total", 100), TextRun("12.50", 900, 100, taRightJustify)}}));
  auto formats = test::RecordsWith(records, 0x041E);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_TRUE(SameBytes(formats[1].Body, Hex("01 00 04") + "0.00"));
  auto xfs = test::RecordsWith(records, 0x0443);
  // Twenty XFs precede those of the cells, so the two cells get 20 and 21; the RK record below
  // names 21 as 15 00.
  ASSERT_EQ(xfs.size(), 22u);
  EXPECT_TRUE(SameBytes(xfs[20].Body, Hex("00 00 00 00 01 18 00 00 00 00 00 00")));  // Total
  EXPECT_TRUE(SameBytes(xfs[21].Body, Hex("00 01 00 00 03 1C 00 00 00 00 00 00")));  // 12.50
  auto rk = test::RecordsWith(records, 0x027E);
  ASSERT_EQ(rk.size(), 1u);
  EXPECT_TRUE(SameBytes(rk[0].Body, Hex("00 00 01 00 15 00 8B 13 00 00")));  // 1250 / 100: 1250 << 2 | 3
  EXPECT_TRUE(test::RecordsWith(records, 0x007D).empty()) << "widths come with columns by position only";
}

struct TLotusCase {
  const char* Name;
  std::function<std::string(const std::vector<TPage>&)> Export;
  // A function rather than a reference, so the options are looked up when a test runs and not
  // while LotusCases is being initialised.
  TSheetOptions& (*Options)();
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of its raw
// bytes.
void PrintTo(const TLotusCase& C, std::ostream* Out) { *Out << C.Name; }

const TLotusCase LotusCases[] = {
    {"WK1", [](const std::vector<TPage>& P) { return Export<TWK1Filter>("a.wk1", P); },
     []() -> TSheetOptions& { return WK1FilterOptions(); }},
    {"WQ1", [](const std::vector<TPage>& P) { return Export<TWQ1Filter>("a.wq1", P); },
     []() -> TSheetOptions& { return WQ1FilterOptions(); }},
};

class LotusData : public ::testing::TestWithParam<TLotusCase> {};

TEST_P(LotusData, InvoiceNumbersWithFormatBytesAndWidthsFirst) {
  TSheetOptionsScope options(GetParam().Options(), TNumberStyle::Point, TColumnPlacement::Position);
  const auto records = test::SplitRecords(GetParam().Export(test::InvoiceReport()));
  ASSERT_GT(records.size(), 3u);
  EXPECT_EQ(records.front().Opcode, 0x0000);
  EXPECT_EQ(records.back().Opcode, 0x0001);
  // BOF, the widths of every column, then the cells.
  const auto widths = test::RecordsWith(records, 0x0008);
  ASSERT_FALSE(widths.empty());
  // The widths stand directly after BOF in column order, so width c must be record c + 1.
  for (std::size_t c = 0; c < widths.size(); ++c) {
    EXPECT_EQ(records[c + 1].Opcode, 0x0008);
    EXPECT_EQ(WordAt(widths[c].Body, 0), c);
    // An empty column would get 1, the margin alone; 2 means room for at least one character.
    EXPECT_GE(static_cast<unsigned char>(widths[c].Body[2]), 2);
  }
  int maxCol = 0;
  // Keyed by row, then column, so walking the map goes down the sheet. The amounts below rely on
  // that order.
  std::map<std::pair<int, int>, std::pair<std::uint8_t, double>> numbers;
  for (const auto& r : records) {
    if (r.Opcode != 0x000E && r.Opcode != 0x000F) continue;
    maxCol = std::max<int>(maxCol, WordAt(r.Body, 1));
    if (r.Opcode == 0x000E) {
      ASSERT_EQ(r.Body.size(), 13u);
      numbers[{WordAt(r.Body, 3), WordAt(r.Body, 1)}] = {static_cast<std::uint8_t>(r.Body[0]),
                                                         DoubleAt(r.Body, 5)};
    }
  }
  EXPECT_EQ(widths.size(), static_cast<std::size_t>(maxCol) + 1);
  // The Amount column (where 294.00 stands), top to bottom: the item lines' amounts, then the
  // subtotal, the VAT and the total, each a number cell with its value.
  int dates = 0, amountCol = -1;
  for (const auto& [place, cell] : numbers) {
    if (cell.first == 0xF2) ++dates;
    if (cell.second == 294) amountCol = place.second;
  }
  EXPECT_EQ(dates, 6);
  std::vector<double> amounts;
  for (const auto& [place, cell] : numbers)
    if (place.second == amountCol && cell.first != 0xF2) amounts.push_back(cell.second);
  const std::vector<double> items = test::InvoiceAmounts();
  // Must stop the test on a mismatch, as the lines below take five elements and the last one
  // without checking.
  ASSERT_EQ(amounts.size(), items.size() + 3);
  EXPECT_EQ(std::vector<double>(amounts.begin(), amounts.begin() + 5), items);
  EXPECT_EQ(amounts.back(), test::InvoiceTotal());
  std::set<std::uint8_t> bytes;
  for (const auto& [place, cell] : numbers) bytes.insert(cell.first);
  EXPECT_EQ(bytes, (std::set<std::uint8_t>{0x80, 0xA2, 0xB0, 0xC0, 0xF2}));
}

TEST_P(LotusData, ColumnsByOrderWriteNoWidthsAndNumbersOffNoNumbers) {
  const std::vector<TPage> job = {{TextRun("Total", 100), TextRun("12.50", 900, 100, taRightJustify)}};
  {
    TSheetOptionsScope options(GetParam().Options(), TNumberStyle::Point, TColumnPlacement::Order);
    const auto records = test::SplitRecords(GetParam().Export(job));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].Opcode, 0x000F);
    // LotusNumberRecord returns the whole record, while Body lacks the four bytes of opcode and
    // length; substr(4) drops them.
    EXPECT_TRUE(SameBytes(records[2].Body, LotusNumberRecord(0x82, 1, 0, 12.5).substr(4)));
  }
  // The first scope has ended with its block, so this one saves the original options. With numbers
  // off, "12.50" becomes a second label: BOF, two widths, two labels, EOF make six records.
  TSheetOptionsScope options(GetParam().Options(), TNumberStyle::None, TColumnPlacement::Position);
  const auto records = test::SplitRecords(GetParam().Export(job));
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[1].Opcode, 0x0008);
  EXPECT_EQ(records[2].Opcode, 0x0008);
  EXPECT_EQ(records[3].Opcode, 0x000F);
  EXPECT_EQ(records[4].Opcode, 0x000F);
}

INSTANTIATE_TEST_SUITE_P(Formats, LotusData, ::testing::ValuesIn(LotusCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velto
