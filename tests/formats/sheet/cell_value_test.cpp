#include "formats/sheet/cell_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/classlib/codepage.h"

namespace velto {
namespace {

constexpr auto P = TNumberStyle::Point;
constexpr auto C = TNumberStyle::Comma;
constexpr auto N = TCellKind::Number;
constexpr auto D = TCellKind::Date;
constexpr auto T = TCellKind::Text;

// The Windows-1252 text of a UTF-8 literal (the test's texts hold only characters it has).
std::string Cp(std::string_view Utf8) {
  std::string out;
  for (std::size_t i = 0; i < Utf8.size();) out += static_cast<char>(UnicodeToCp1252(NextCodePoint(Utf8, i)));
  return out;
}

struct TCase {
  const char* Text;  // UTF-8
  TNumberStyle Style;
  TCellKind Kind;
  double Value = 0;
  const char* Format = "";  // UTF-8, for numbers
};

void Check(const TCase& c) {
  const std::string text = Cp(c.Text);
  const TCellValue cell = ReadCell(text, c.Style);
  SCOPED_TRACE(std::string("\"") + c.Text + "\" " + (c.Style == C ? "comma" : "point"));
  ASSERT_EQ(cell.Kind, c.Kind);
  if (c.Kind == T) return;
  // The nearest double of the decimal text: exactly what the compiler makes of the same literal.
  EXPECT_EQ(cell.Value, c.Value);
  EXPECT_FALSE(std::signbit(cell.Value) && cell.Value == 0);
  if (c.Kind == N) {
    EXPECT_EQ(NumberFormatOf(cell.Look), Cp(c.Format));
    EXPECT_EQ(cell.Look.Style, c.Style);
  }
}

TEST(ReadCell, NumbersAndTheirFormats) {
  const TCase cases[] = {
      {"0", P, N, 0, "0"},
      {"5", P, N, 5, "0"},
      {"  42  ", P, N, 42, "0"},
      {"+5", P, N, 5, "+0;-0"},
      {"-0", P, N, 0, "0"},
      {"-12.50", P, N, -12.50, "0.00"},
      {"0.1", P, N, 0.1, "0.0"},
      {"1,234", P, N, 1234, "#,##0"},
      {"1,234,567.891", P, N, 1234567.891, "#,##0.000"},
      {"1234567", P, N, 1234567, "0"},
      {"12.5%", P, N, 0.125, "0.0%"},
      {"-5%", P, N, -0.05, "0%"},
      {"12.5 %", P, N, 0.125, "0.0 %"},
      {"(5%)", P, N, -0.05, "0%;(0%)"},
      {"(170.00)", P, N, -170, "0.00;(0.00)"},
      {"(1,170.00)", P, N, -1170, "#,##0.00;(#,##0.00)"},
      {"€ 24.50", P, N, 24.50, "\"€ \"0.00"},
      {"€ 1,112.50", P, N, 1112.50, "\"€ \"#,##0.00"},
      {"(€ 170.00)", P, N, -170, "\"€ \"0.00;(\"€ \"0.00)"},
      {"€ -69.31", P, N, -69.31, "\"€ \"0.00;\"€ \"-0.00"},
      {"€-5.00", P, N, -5, "\"€\"0.00;\"€\"-0.00"},
      {"€ +5.00", P, N, 5, "\"€ \"+0.00;\"€ \"-0.00"},
      {"-€ 5.00", P, N, -5, "\"€ \"0.00"},
      {"+€5", P, N, 5, "+\"€\"0;-\"€\"0"},
      {"5.00 €", P, N, 5, "0.00\" €\""},
      {"-5.00€", P, N, -5, "0.00\"€\""},
      {"$1,000", P, N, 1000, "\"$\"#,##0"},
      {"£ 3.20", P, N, 3.20, "\"£ \"0.00"},
      {"¥1,200,000", P, N, 1200000, "\"¥\"#,##0"},
      {"\u00A0€\u00A07.5\u00A0", P, N, 7.5, "\"€ \"0.0"},  // no-break spaces
      // Comma style: decimal comma, thousands by point or space.
      {"1.234,50", C, N, 1234.50, "#,##0.00"},
      {"1 234,50", C, N, 1234.50, "#,##0.00"},
      {"1\u00A0234\u00A0567", C, N, 1234567, "#,##0"},
      {"1.234", C, N, 1234, "#,##0"},
      {"1 234", C, N, 1234, "#,##0"},
      {"12,5 %", C, N, 0.125, "0.0 %"},
      {"1.234,50 €", C, N, 1234.50, "#,##0.00\" €\""},
      {"€ 1 234,50", C, N, 1234.50, "\"€ \"#,##0.00"},
      {"(8.150,00 €)", C, N, -8150, "#,##0.00\" €\";(#,##0.00\" €\")"},
      {"-0,5", C, N, -0.5, "0.0"},
      // Fifteen significant digits hold; zeros around them are no digits to lose.
      {"123456789012345", P, N, 123456789012345.0, "0"},
      {"0.000000000000000000001", P, N, 1e-21, "0.000000000000000000000"},
      {"1,000,000,000,000,000,000,000", P, N, 1e21, "#,##0"},
      {"1.000000000000050", P, N, 1.00000000000005, "0.000000000000000"},
      // The nearest double, also where dividing by 100 would round twice.
      {"0.07%", P, N, 0.0007, "0.00%"},
      {"1.15%", P, N, 0.0115, "0.00%"},
  };
  for (const TCase& c : cases) Check(c);
}

TEST(ReadCell, Dates) {
  const TCase cases[] = {
      {"2026-12-22", P, D, 46378},   {"2026-12-22", C, D, 46378}, {"2024-02-29", P, D, 45351},
      {"2000-02-29", P, D, 36585},   {"1900-03-01", P, D, 61},    {"9999-12-31", P, D, 2958465},
      {" 2026-12-01 ", P, D, 46357}, {"2026-02-29", P, T},  // not a leap year
      {"1900-02-29", P, T},                                 // nor is 1900, though Excel and Lotus count it
      {"1900-02-28", P, T},                                 // before the day both count alike
      {"2026-13-01", P, T},          {"2026-00-10", P, T},        {"2026-04-31", P, T},
      {"2026-12-00", P, T},          {"2026-1-5", P, T},          {"26-12-22", P, T},
      {"2026/12/22", P, T},          {"2026-12-22T10:00", P, T},
  };
  for (const TCase& c : cases) Check(c);
}

TEST(ReadCell, LookAlikesStayTexts) {
  const char* texts[] = {
      "",
      "   ",
      "007",
      "-007",
      "00.5",
      "0,123",  // a leading zero before a thousands group
      "+49 30 1234567",
      "1.2.3",
      "ACC-1042",
      "12:30",
      "1e5",
      "1E5",
      "inf",
      "-inf",
      "nan",
      "NaN",
      "Infinity",
      "-",
      "+",
      "€",
      "€ ",
      "%",
      "()",
      "(€)",
      "5.",
      ".5",
      "-.5",
      "1,23",
      "1,2345",
      "12,34,567",
      "1234,567",
      "1,234.",
      "1 234",  // a space groups digits only with a decimal comma
      "1, 234",
      "--5",
      "+-5",
      "-+5",
      "5-",
      "(-5)",
      "(5",
      "5)",
      "- 5",
      "€  5",
      "€ 5 €",
      "$€5",
      "€ 5%",
      "5%%",
      "5 % %",
      "%5",
      "EUR 5.00",
      "5 EUR",
      "0x1F",
      "1 000,00.5",
      "1234567890123456",  // sixteen digits: a double would not keep them
      "1234567890.123456",
      "0.0000000000000000000000000000001",  // 31 decimals
      "Total 5",
      "5 pcs",
      "VAT 20 %",
  };
  for (const char* t : texts) Check({t, P, T});
  // Beyond a double's range, however few its significant digits.
  std::string huge = "1";
  for (int i = 0; i < 103; ++i) huge += ",000";
  Check({huge.c_str(), P, T});
  huge.resize(huge.size() - 8);  // 1e303
  Check({huge.c_str(), P, N, 1e303, "#,##0"});
  // Each style's own separators only.
  const TCase other[] = {
      {"1.234,50", P, T},       {"1,234.50", C, T}, {"1.5", C, T}, {"1,5", P, T},   {"1.234 567,00", C, T},
      {"+49 30 1234567", C, T}, {"123 45", C, T},   {"007", C, T}, {"1.2.3", C, T}, {"12:30", C, T},
  };
  for (const TCase& c : other) Check(c);
}

TEST(ReadCell, NoneReadsEverythingAsText) {
  for (const char* t : {"5", "12.50", "2026-12-22", "€ 5.00"}) {
    const TCellValue cell = ReadCell(Cp(t), TNumberStyle::None);
    EXPECT_EQ(cell.Kind, T) << t;
    EXPECT_EQ(cell.Look, TNumberLook());
  }
}

TEST(NumberFormatOf, EachLook) {
  auto look = [](auto Change) {
    TNumberLook l;
    Change(l);
    return NumberFormatOf(l);
  };
  EXPECT_EQ(look([](TNumberLook&) {}), "0");
  EXPECT_EQ(look([](TNumberLook& l) { l.Decimals = 2, l.Thousands = true; }), "#,##0.00");
  EXPECT_EQ(look([](TNumberLook& l) { l.Decimals = 1, l.Percent = true; }), "0.0%");
  EXPECT_EQ(look([](TNumberLook& l) {
              l.Decimals = 2, l.Thousands = true, l.Currency = '\x80', l.CurrencySpace = true;
            }),
            "\"\x80 \"#,##0.00");
  EXPECT_EQ(look([](TNumberLook& l) {
              l.Decimals = 2, l.Thousands = true, l.Currency = '\x80', l.CurrencySpace = true,
              l.CurrencyAfter = true;
            }),
            "#,##0.00\" \x80\"");
  EXPECT_EQ(look([](TNumberLook& l) { l.Decimals = 2, l.Thousands = true, l.Parentheses = true; }),
            "#,##0.00;(#,##0.00)");
  // The report's separators do not enter the format: a reader shows its own.
  EXPECT_EQ(look([](TNumberLook& l) { l.Decimals = 2, l.Thousands = true, l.Style = TNumberStyle::Comma; }),
            "#,##0.00");
}

}  // namespace
}  // namespace velto
