// What a run's text is as a worksheet cell: a text, a number or a date, and how the report showed
// it, so that a number cell shows the same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/sheet/sheet_options.h"

namespace velto {

enum class TCellKind : std::uint8_t { Text, Number, Date };

// How the report wrote a number: the cell's number format reproduces it.
struct TNumberLook {
  std::int32_t Decimals = 0;    // digits after the decimal separator
  bool Thousands = false;       // digits grouped by three
  bool Percent = false;         // a percent sign at the end (the value is the text's / 100)
  bool Parentheses = false;     // a negative written in parentheses
  std::string Currency;         // the currency sign as written (Windows-1252), or empty
  bool CurrencyAfter = false;   // the sign after the number
  bool CurrencySpace = false;   // a space between the sign and the number
  TNumberStyle Style = TNumberStyle::Point;  // the separators: 1,234.50 or 1.234,50
  friend bool operator==(const TNumberLook&, const TNumberLook&) = default;
};

struct TCellValue {
  TCellKind Kind = TCellKind::Text;
  // A number: the decimal text's nearest double (a percent divided by 100). A date: its serial
  // number, days since 1899-12-30 (1900-01-01 is 2, as spreadsheets count it).
  double Value = 0;
  TNumberLook Look;  // for numbers
};

// What Text (Windows-1252) is as a cell under Style: a number when its whole text, spaces around
// it ignored, reads as one (an optional sign, or parentheses for a negative; digits, thousands
// separators only in groups of three; an optional decimal part; an optional percent sign at the
// end; an optional currency sign, one of € $ £ ¥, before or after, with or without a space); a
// date when it is an ISO date (yyyy-mm-dd) of the calendar; a text otherwise (and always with
// TNumberStyle::None). A leading zero ("007"), "1.2.3", "ACC-1042" and an empty text stay texts.
TCellValue ReadCell(std::string_view Text, TNumberStyle Style);

// The spreadsheet number format that shows a number as Look wrote it, in Windows-1252:
// "#,##0.00", "0.0%", "\"€ \"#,##0.00", "#,##0.00;(#,##0.00)". Formats use the spreadsheet's
// symbols whatever the report's separators (a reader shows them in its own locale).
std::string NumberFormatOf(const TNumberLook& Look);
// The number format of date cells.
inline constexpr std::string_view DateFormat = "yyyy-mm-dd";

}  // namespace velto
