// The Lotus 123 (WK1) and Quattro (WQ1) writers: twins that differ in the BOF version and in how a
// label's text ends, so most cases run for both.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "formats/sheet/lotus_records.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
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

// Describes one file format to the shared tests: each TEST_P body takes its expected bytes, row
// limit and error texts from here, so covering another format of this shape means one more
// instance and one more entry in the instantiation.
struct TFormat {
  const char* Name;
  const char* JobFile;
  std::function<std::unique_ptr<TVeltoFilter>(const std::string&)> Create;
  std::string BOF;
  // The complete LABEL record of Text, already cleaned, at column Col and row Row.
  std::function<std::string(int Col, int Row, const std::string& Text)> Label;
  // Fragments looked up in the error's text when a row is out of range: format name, offending
  // row, limit, file. The column case reuses the first and the last by index, so their positions
  // matter.
  std::vector<std::string> LimitMessage;
  int Rows;  // how many rows the format holds
};

// Test names and messages show the format by its name.
void PrintTo(const TFormat& Format, std::ostream* Out) { *Out << Format.Name; }

const std::string EOFRecord = Hex("01 00 00 00");

// Low byte first, as the records store their numbers: 262 becomes 06 01. The braces build a string
// of exactly two chars, so a zero byte counts as content and does not end it.
std::string Word(int V) { return std::string{static_cast<char>(V & 0xFF), static_cast<char>(V >> 8 & 0xFF)}; }

const TFormat WK1{
    "WK1",
    "report.wk1",
    [](const std::string& f) { return std::make_unique<TWK1Filter>(f); },
    Hex("00 00 02 00 06 04"),
    [](int Col, int Row, const std::string& Text) {
      // The 7 covers what surrounds the text in the body: FF, two bytes of column, two of row, the
      // apostrophe and the closing NUL. "Total" gives 5 + 7 = 12, or 0C 00. The NUL is added as a
      // one-char string because a "\0" literal would append nothing.
      return Hex("0F 00") + Word(static_cast<int>(Text.size()) + 7) + Hex("FF") + Word(Col) + Word(Row) +
             "'" + Text + std::string(1, '\0');
    },
    {"Lotus 123 File (WK1)", "row 65536", "limit of 65536 rows (rows 0 to 65535)", "report.wk1"},
    65536};
const TFormat WQ1{"WQ1",
                  "report.wq1",
                  [](const std::string& f) { return std::make_unique<TWQ1Filter>(f); },
                  Hex("00 00 02 00 20 51"),
                  [](int Col, int Row, const std::string& Text) {
                    // The body is again text plus 7, with a length byte before the text in place
                    // of the NUL after it. That byte holds at most 255, so this helper must get a
                    // text already cut to that length.
                    return Hex("0F 00") + Word(static_cast<int>(Text.size()) + 7) + Hex("FF") + Word(Col) +
                           Word(Row) + "'" + std::string(1, static_cast<char>(Text.size())) + Text;
                  },
                  {"Quattro File (WQ1)", "row 32768", "limit of 32768 rows (rows 0 to 32767)", "report.wq1"},
                  32768};

class LotusFilter : public ::testing::TestWithParam<TFormat> {
 protected:
  std::string FileName() const { return Dir.File(GetParam().JobFile); }
  // The file is read while the filter still exists, so RunJob alone must have completed it.
  // Repeated calls within a test reuse one name and expect just the latest job's bytes.
  std::string Export(const std::vector<TPage>& Pages) {
    auto filter = GetParam().Create(FileName());
    RunJob(*filter, Pages);
    return test::ReadFile(FileName());
  }
  std::string Label(int Col, int Row, const std::string& Text) const {
    return GetParam().Label(Col, Row, Text);
  }
  TTempDir Dir;
};

TEST_P(LotusFilter, EmptyJobIsTenBytes) {
  EXPECT_TRUE(SameBytes(Export({}), GetParam().BOF + EOFRecord));
  // Pages without runs add nothing: 6 bytes of BOF and 4 of EOF remain.
  EXPECT_EQ(Export({{}, {}}).size(), 10u);
}

TEST_P(LotusFilter, TotalOnTheFourthLine) {
  std::string file = Export(
      {{TextRun("a", 100, 100), TextRun("b", 100, 150), TextRun("c", 100, 200), TextRun("Total", 100, 250)}});
  // Written out byte by byte instead of through Label, which checks the helper's layout as well.
  // Name is wrapped in a std::string because comparing two char pointers would compare addresses.
  const std::string expected = GetParam().Name == std::string("WK1")
                                   ? Hex("0F 00 0C 00 FF 00 00 03 00 27 54 6F 74 61 6C 00")
                                   : Hex("0F 00 0C 00 FF 00 00 03 00 27 05 54 6F 74 61 6C");
  // Keeps the subtraction below from wrapping round on a file that is too short, which would make
  // substr throw.
  ASSERT_GE(file.size(), 4 + expected.size());
  EXPECT_TRUE(SameBytes(file.substr(file.size() - 4 - expected.size()), expected + EOFRecord));
}

TEST_P(LotusFilter, TextsAreLeftAlignedLabelsCleanedOfCRLF) {
  // Just the pair CR LF turns into a space, one for each pair; a lone CR or LF stays as it is.
  struct TCase {
    std::string Text, Label;
    TAlignment Alignment;
  };
  const TCase cases[] = {
      {"", "", taLeftJustify},
      {"A\r\nB", "A B", taLeftJustify},
      {"A\r\n\r\nB", "A  B", taLeftJustify},
      {"A\nB", "A\nB", taLeftJustify},
      {"A\rB", "A\rB", taLeftJustify},
      {"12.50", "12.50", taRightJustify},  // a label, prefix ' although right-aligned
      {"mid", "mid", taCenter},
      {"caf\xE9 \x80", "caf\xE9 \x80", taLeftJustify},
  };
  for (const TCase& c : cases) {
    std::string file = Export({{TextRun(c.Text, 100, 100, c.Alignment)}});
    EXPECT_TRUE(SameBytes(file, GetParam().BOF + Label(0, 0, c.Label) + EOFRecord)) << test::ToHex(c.Text);
  }
  // The empty run is the same record in both formats.
  EXPECT_TRUE(SameBytes(Label(0, 0, ""), Hex("0F 00 07 00 FF 00 00 00 00 27 00")));
}

TEST_P(LotusFilter, RowsRunOnOverPages) {
  // "a" and "b" share a line and so row 0, "c" takes row 1, the page without runs uses up no row,
  // and "d" continues at row 2.
  std::string file = Export({{TextRun("a"), TextRun("b", 600), TextRun("c", 100, 200)}, {}, {TextRun("d")}});
  EXPECT_TRUE(SameBytes(file, GetParam().BOF + Label(0, 0, "a") + Label(1, 0, "b") + Label(0, 1, "c") +
                                  Label(0, 2, "d") + EOFRecord));
}

TEST_P(LotusFilter, LastRowAndColumnAreWritten) {
  std::string file = Export(test::GridJob(GetParam().Rows, 1, 64));
  const int last = GetParam().Rows - 1;
  // Rows count from 0, so the last WK1 label is "65535:0" at row 65535, whose row bytes are FF FF.
  std::string tail = Label(0, last, std::to_string(last) + ":0") + EOFRecord;
  ASSERT_GT(file.size(), tail.size());
  EXPECT_TRUE(SameBytes(file.substr(file.size() - tail.size()), tail));
  file = Export(test::GridJob(1, 256));
  tail = Label(255, 0, "0:255") + EOFRecord;
  EXPECT_TRUE(SameBytes(file.substr(file.size() - tail.size()), tail));
}

TEST_P(LotusFilter, CellsPastTheLimitsStopTheExport) {
  struct TCase {
    int Lines, RunsPerLine;
    std::vector<std::string> Message;
  };
  const std::vector<std::string> columns = {GetParam().LimitMessage[0], "column 256",
                                            "limit of 256 columns (columns 0 to 255)",
                                            GetParam().LimitMessage[3]};
  // Each job goes one past a limit: Rows + 1 lines reach row index Rows, and 257 runs on a line
  // reach column 256.
  const TCase cases[] = {{GetParam().Rows + 1, 1, GetParam().LimitMessage}, {2, 257, columns}};
  for (const TCase& c : cases) {
    auto filter = GetParam().Create(FileName());
    try {
      RunJob(*filter, test::GridJob(c.Lines, c.RunsPerLine, 64));
      // Reached when the export ends without throwing, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error for " << c.Lines << " lines of " << c.RunsPerLine << " runs";
    } catch (const ERangeError& e) {
      for (const std::string& part : c.Message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, LotusFilter, ::testing::Values(WK1, WQ1),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LotusFilter, LongTexts) {
  TTempDir dir;
  struct TCase {
    bool Quattro;
    std::size_t Length, Kept;
  };
  // WQ1's length byte describes at most 255 bytes; WK1 texts end only where the 16-bit body length
  // does.
  const TCase cases[] = {
      {false, 2100, 2100}, {false, 70000, 65528}, {true, 255, 255}, {true, 256, 255}, {true, 1000, 255}};
  for (const TCase& c : cases) {
    std::string text;
    // The cycling alphabet makes a text that is shifted or cut at the wrong end differ from the
    // expected one.
    for (std::size_t i = 0; i < c.Length; ++i) text += static_cast<char>('a' + i % 26);
    std::unique_ptr<TVeltoFilter> filter;
    if (c.Quattro)
      filter = std::make_unique<TWQ1Filter>(dir.File("long"));
    else
      filter = std::make_unique<TWK1Filter>(dir.File("long"));
    RunJob(*filter, {{TextRun(text)}});
    const std::string kept = text.substr(0, c.Kept);
    std::string label = c.Quattro ? WQ1LabelRecord(0, 0, kept) : WK1LabelRecord(0, 0, kept);
    std::string file = test::ReadFile(dir.File("long"));
    // Skips the 6 bytes of BOF. The expected label comes from the record functions of the formats'
    // own code, so the next checks read the length fields straight from the file.
    EXPECT_TRUE(SameBytes(file.substr(6), label + EOFRecord)) << c.Length;
    // Offset 8 follows the BOF and the 2-byte record type.
    EXPECT_EQ(test::WordAt(file, 8), c.Kept + 7) << c.Length;
    // Offset 16 is the length byte: body start at 10, then FF, column, row and apostrophe. The
    // unsigned cast keeps 255 from reading as -1 where char is signed.
    if (c.Quattro) {
      EXPECT_EQ(static_cast<unsigned char>(file[16]), c.Kept) << c.Length;
    }
  }
}

}  // namespace
}  // namespace velto
