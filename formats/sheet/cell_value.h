// What a run's text is as a worksheet cell: a text, a number or a date, and how the report showed
// it, so that a number cell shows the same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <velto/sheet_options.h>

namespace velto {

enum class TCellKind : std::uint8_t { Text, Number, Date };

// How the report wrote a number: the cell's number format reproduces it.
struct TNumberLook {
  std::int32_t Decimals = 0;                 // digits after the decimal separator
  bool Thousands = false;                    // digits grouped by three
  bool Percent = false;                      // a percent sign at the end (the value is the text's / 100)
  bool Parentheses = false;                  // a negative written in parentheses
  char Currency = 0;  // the currency sign as written (its Windows-1252 byte), or 0 for none
  bool CurrencyAfter = false;                // the sign after the number
  bool CurrencySpace = false;                // a space between the sign and the number
  TNumberStyle Style = TNumberStyle::Point;  // the separators: 1,234.50 or 1.234,50
  bool Plus = false;                         // a plus sign in front of a positive number ("+5", "€ +5")
  bool SignAfterCurrency = false;  // the sign between a currency sign before and the digits ("€ -5")
  bool PercentSpace = false;       // a space before the percent sign ("12,5 %")
  friend bool operator==(const TNumberLook&, const TNumberLook&) = default;
};

struct TCellValue {
  TCellKind Kind = TCellKind::Text;
  // A number: the decimal text's nearest double (a percent divided by 100). A date: its serial
  // number, days since 1899-12-30 (1900-03-01 is 61, as spreadsheets count it; earlier dates are
  // texts, since the spreadsheets disagree on the days before it).
  double Value = 0;
  TNumberLook Look;  // for numbers
};

// What Text (Windows-1252) is as a cell under Style: a number when its whole text, spaces around
// it ignored, reads as one (an optional sign, or parentheses for a negative; digits, thousands
// separators only in groups of three; an optional decimal part; an optional percent sign at the
// end; an optional currency sign, one of € $ £ ¥, before or after, with or without a space); a
// date when it is an ISO date (yyyy-mm-dd) of the calendar; a text otherwise (and always with
// TNumberStyle::None). A leading zero ("007"), "1.2.3", "ACC-1042" and an empty text stay texts.
//
// Precisely, after the spaces around it (space, no-break space, tab, CR, LF) are dropped:
// - Digits: an integer part, then optionally the decimal separator and at least one digit. The
//   integer part is "0" or starts with 1-9; with thousands separators its first group has one to
//   three digits and every further group exactly three, all separators of one kind. Point style:
//   "." decimal, "," thousands. Comma style: "," decimal, "." or a space (or no-break space)
//   thousands. So "5." and ".5" are texts, "1,23" is a text with Point style, "1 234,50" a number
//   with Comma style.
// - At most 15 significant digits (a double holds no more, and the cell would show other digits
//   than the report) and at most 30 decimals; beyond that, or beyond a double's range, a text.
// - A percent sign right after the digits or after one space ("12,5 %", as some locales write it);
//   never together with a currency sign.
// - A currency sign before ("€ 5", "$1,000") or after ("5.00 €"), with no space or one space.
// - A sign "-" or "+" in front of everything ("-€ 5.00", "-5.00 €") or, with a currency sign in
//   front, between it and the digits ("€ -5.00"); or parentheses around everything for a negative
//   ("(€ 170.00)", "(5%)"), then with no sign inside.
// - No exponent ("1e5"), no "inf" or "nan", no other characters: such texts stay texts. "-0" is 0.
// - A date: exactly yyyy-mm-dd, a day of the Gregorian calendar from 1900-03-01 to 9999-12-31.
TCellValue ReadCell(std::string_view Text, TNumberStyle Style);

// The spreadsheet number format that shows a number as Look wrote it, in Windows-1252:
// "#,##0.00", "0.0%", "\"€ \"#,##0.00", "#,##0.00;(#,##0.00)". Formats use the spreadsheet's
// symbols whatever the report's separators (a reader shows them in its own locale).
std::string NumberFormatOf(const TNumberLook& Look);
// The number format of date cells.
inline constexpr std::string_view DateFormat = "yyyy-mm-dd";

}  // namespace velto
