// Texts beyond Windows-1252 in the worksheet writers, whose formats hold 8-bit text only: each
// character beyond it is written as "?", and the job warns once with the count; the Excel writer
// counts those of its font names too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "sheet_test_support.h"

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TTempDir;

std::string Word(std::size_t V) { return {static_cast<char>(V & 0xFF), static_cast<char>(V >> 8 & 0xFF)}; }

struct TSheetFormat {
  const char* Name;
  std::function<std::unique_ptr<TVeltoFilter>(const std::string&)> Create;
  // The bytes of a text cell that holds Text, from its text length on.
  std::function<std::string(const std::string& Text)> CellText;
  bool CountsFontNames;
};

void PrintTo(const TSheetFormat& Format, std::ostream* Out) { *Out << Format.Name; }

const TSheetFormat Formats[] = {
    {"XLS", [](const std::string& f) { return std::make_unique<TXLSFilter>(f); },
     [](const std::string& Text) { return Word(Text.size()) + Text; }, true},
    {"WK1", [](const std::string& f) { return std::make_unique<TWK1Filter>(f); },
     [](const std::string& Text) { return "'" + Text + std::string(1, '\0'); }, false},
    {"WQ1", [](const std::string& f) { return std::make_unique<TWQ1Filter>(f); },
     [](const std::string& Text) { return "'" + std::string(1, static_cast<char>(Text.size())) + Text; },
     false},
};

class SheetUnicode : public ::testing::TestWithParam<TSheetFormat> {};

std::string Warning(const TVeltoFilter& Filter, int Count) {
  return Filter.GetFilterName() + ": " + std::to_string(Count) + (Count == 1 ? " character" : " characters") +
         " beyond Windows-1252 written as \"?\" (the format holds 8-bit text only)";
}

TEST_P(SheetUnicode, EachCharacterBeyondWindows1252IsAQuestionMarkAndCounted) {
  const struct {
    const char* Why;
    const char* Text;  // UTF-8
    const char* Cell;
    int Lost;
  } cases[] = {
      {"Polish: ó is in Windows-1252, Ł and ź are not", "Łódź",
       "?\xF3"
       "d?",
       2},
      {"Chinese", "北京 上海", "?? ??", 4},
      {"emoji beyond U+FFFF: one character", "😀 ok", "? ok", 1},
      {"€ and … of Windows-1252 beside ₽", "€ 5 … ₽", "\x80 5 \x85 ?", 1},
      {"a C1 control is \"?\" too but lost nothing", "Ł\xC2\x85", "??", 1},
      {"a text that fits", "Café Müller", "Caf\xE9 M\xFCller", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    auto filter = GetParam().Create(dir.File("report.out"));
    {
      test::TUtf8Texts utf8;
      RunJob(*filter, {{MakeRun(100, 100, c.Text, MakeFont("Arial", 10))}});
    }
    const std::string file = test::ReadFile(dir.File("report.out"));
    EXPECT_NE(file.find(GetParam().CellText(c.Cell)), std::string::npos) << test::ToHex(file);
    const std::vector<std::string> warnings =
        c.Lost == 0 ? std::vector<std::string>{} : std::vector<std::string>{Warning(*filter, c.Lost)};
    EXPECT_EQ(filter->Warnings(), warnings);
  }
}

// One warning for the job, its count over all pages; a font name counts once (Excel only: the
// other formats hold no font). The next job counts afresh.
TEST_P(SheetUnicode, OneWarningAJobWithItsCount) {
  const TFont lukasz = MakeFont("Łukasz Sans", 10);
  TTempDir dir;
  auto filter = GetParam().Create(dir.File("report.out"));
  {
    test::TUtf8Texts utf8;
    RunJob(*filter, {{MakeRun(100, 100, "Łódź", lukasz), MakeRun(100, 200, "x", lukasz)},
                     {MakeRun(100, 100, "北京", lukasz), MakeRun(900, 100, "Ż", MakeFont("Arial", 10))}});
  }
  const bool xls = GetParam().CountsFontNames;
  EXPECT_EQ(filter->Warnings(), std::vector<std::string>{Warning(*filter, xls ? 6 : 5)});
  if (xls) {
    const std::string file = test::ReadFile(dir.File("report.out"));
    EXPECT_NE(file.find(test::Hex("C8 00 00 00 00 00 0B") + "?ukasz Sans"), std::string::npos)
        << test::ToHex(file);
  }
  {
    test::TUtf8Texts utf8;
    RunJob(*filter, {{MakeRun(100, 100, "Café", MakeFont("Arial", 10))}});
  }
  EXPECT_TRUE(filter->Warnings().empty());
}

// A report whose texts all fit in Windows-1252, bytes above 127 in texts and a font name among
// them; given in Windows-1252.
std::vector<TPage> Cp1252Report() {
  return {{MakeRun(100, 100, "Caf\xE9 & Bar", MakeFont("Arial", 10)),
           MakeRun(1800, 100, "\x80 12,50 \x93net\x94", MakeFont("Courier New", 10), taRightJustify),
           MakeRun(1050, 300, "Na\xEFve\r\n\xC5ngstr\xF6m",
                   MakeFont("Caf\xE9 Sans", 12, {TFontStyle::fsBold}), taCenter)},
          {MakeRun(100, 100, "\xA9 2026 \x96 \x85", MakeFont("Times New Roman", 9, {TFontStyle::fsItalic}))}};
}

TEST_P(SheetUnicode, TheSameFileInBothEncodingsWhenTheTextsFit) {
  const std::vector<TPage> utf8Report = test::InUtf8(Cp1252Report());
  TTempDir cp1252, utf8;
  auto first = GetParam().Create(cp1252.File("report.out"));
  RunJob(*first, Cp1252Report());
  auto second = GetParam().Create(utf8.File("report.out"));
  {
    test::TUtf8Texts texts;
    RunJob(*second, utf8Report);
  }
  const std::string file = test::ReadFile(cp1252.File("report.out"));
  EXPECT_TRUE(SameBytes(test::ReadFile(utf8.File("report.out")), file));
  EXPECT_TRUE(second->Warnings().empty());
  EXPECT_NE(file.find(GetParam().CellText("\x80 12,50 \x93net\x94")), std::string::npos);
  if (GetParam().CountsFontNames) {
    EXPECT_NE(file.find("Caf\xE9 Sans"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetUnicode, ::testing::ValuesIn(Formats),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velto
