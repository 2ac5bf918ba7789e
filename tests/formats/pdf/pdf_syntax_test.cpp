#include "formats/pdf/pdf_syntax.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

TEST(PDFSyntax, CrossRefLinesHoldTenDigitOffsets) {
  EXPECT_EQ(CrossRefLine(10, "r.pdf"), "0000000010 00000 n");
  // Past 2 GiB and 4 GiB.
  EXPECT_EQ(CrossRefLine(3'000'000'000, "r.pdf"), "3000000000 00000 n");
  EXPECT_EQ(CrossRefLine(9'999'999'999, "r.pdf"), "9999999999 00000 n");
  try {
    CrossRefLine(10'000'000'000, "out/r.pdf");
    ADD_FAILURE() << "no error";
  } catch (const ERangeError& e) {
    EXPECT_NE(std::string(e.what()).find("out/r.pdf"), std::string::npos) << e.what();
  }
}

// A locale whose numbers use a decimal comma and digit grouping, for iostreams.
struct TCommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(PDFSyntax, ColorToPDF) {
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new TCommaNumbers));
  struct TCase {
    TColor Color;
    const char* Operands;
  };
  const TCase cases[] = {
      {clBlack, "0.000 0.000 0.000"},
      {clWhite, "1.000 1.000 1.000"},
      {clRed, "1.000 0.000 0.000"},  // red is the lowest byte
      {clBlue, "0.000 0.000 1.000"},
      {0x00010280, "0.502 0.008 0.004"},  // 128, 2, 1: rounded, not truncated
      {0x00FE7F00, "0.000 0.498 0.996"},
      {clWindowText, "0.000 0.000 0.000"},  // system colours resolved
      {clWindow, "1.000 1.000 1.000"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ColorToPDF(c.Color), c.Operands) << std::hex << c.Color;
  std::locale::global(saved);
}

TEST(PDFSyntax, StringEscapes) {
  struct TCase {
    std::string Text, Run, Info;
  };
  const TCase cases[] = {
      {"plain", "plain", "plain"},
      {"\\\\\\", "\\\\\\\\\\\\", "\\\\\\\\\\\\"},  // each backslash doubled once
      {"f(x) = (y", "f\\(x\\) = \\(y", "f\\(x\\) = \\(y"},
      {"a\r\nb", "a) Tj T* (b", "a\\r\\nb"},
      {"a\rb", "a) Tj T* (b", "a\\rb"},  // a lone CR breaks the line too
      {"a\nb", "a) Tj T* (b", "a\\nb"},  // and a lone LF
      {"line3\nline4\r\nline5\rline6", "line3) Tj T* (line4) Tj T* (line5) Tj T* (line6",
       "line3\\nline4\\r\\nline5\\rline6"},
      {"a\n\rb", "a) Tj T* () Tj T* (b", "a\\n\\rb"},       // LF CR: two breaks
      {"a\r\n\nb", "a) Tj T* () Tj T* (b", "a\\r\\n\\nb"},  // CR LF, LF: two
      {"\nend\n", ") Tj T* (end) Tj T* (", "\\nend\\n"},
      {"(\r\n)", "\\() Tj T* (\\)", "\\(\\r\\n\\)"},
      {"\xE9t\xE9", "\xE9t\xE9", "\xE9t\xE9"},  // other bytes pass unchanged
      {"", "", ""},
  };
  auto literal = [](std::string_view Text, TLineBreak Breaks) {
    std::string s = "<";  // appended to, not replaced
    AppendLiteralString(s, Text, Breaks);
    return s;
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(literal(c.Text, TLineBreak::ShowNextLine), "<" + c.Run) << test::ToHex(c.Text);
    EXPECT_EQ(literal(c.Text, TLineBreak::Escape), "<" + c.Info) << test::ToHex(c.Text);
  }
}

TEST(PDFSyntax, InformationStrings) {
  struct TCase {
    std::string Text, String;
  };
  const TCase cases[] = {
      {"", "()"},
      {"Sales (Q3)\r\n", "(Sales \\(Q3\\)\\r\\n)"},  // ASCII only: a literal string, as before
      // Any other character: UTF-16BE with its byte-order mark. "Ventes d’été – 5 €" in
      // Windows-1252, whose ’, – and € PDFDocEncoding would read as ™, Œ and •.
      {"Ventes d\x92\xE9t\xE9 \x96 5 \x80",
       "<FEFF00560065006E007400650073002000642019"
       "00E9007400E90020201300200035002020AC>"},
      {"(\xE9)\\\r", "<FEFF002800E90029005C000D>"},  // nothing to escape in a hexadecimal string
      {"\x8A\x9F\xFF", "<FEFF0160017800FF>"},        // Š Ÿ ÿ
  };
  for (const TCase& c : cases) {
    std::string s = "/Title ";  // appended to
    AppendInfoString(s, c.Text);
    EXPECT_EQ(s, "/Title " + c.String) << test::ToHex(c.Text);
  }
}

}  // namespace
}  // namespace velto
