/*
 * Decides whether a run's text is a number, a date or plain text, and builds the number format
 * that shows a number as it was written. ReadCell trims the text, tries ReadDate, then ReadNumber.
 * ReadNumber peels parentheses, signs, currency and percent off both ends and notes each in a
 * TNumberLook, and ReadDigits turns what remains into a plain decimal string for from_chars.
 * Whatever is left over or out of place makes the text stay a text. NumberFormatOf later works
 * from the TNumberLook alone.
 */
#include "formats/sheet/cell_value.h"

#include <charconv>
#include <cmath>

namespace velto {
namespace {

// These are Windows-1252 bytes, which are negative where char is signed, so they are compared as
// char and not as integers.
constexpr char Euro = '\x80';
constexpr char Pound = '\xA3';
constexpr char Yen = '\xA5';
constexpr char NoBreakSpace = '\xA0';

constexpr int MaxSignificantDigits = 15;
constexpr int MaxDecimals = 30;

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsSpace(char C) { return C == ' ' || C == NoBreakSpace; }
bool IsCurrency(char C) { return C == Euro || C == '$' || C == Pound || C == Yen; }

std::string_view Trimmed(std::string_view S) {
  auto blank = [](char C) { return C == ' ' || C == NoBreakSpace || C == '\t' || C == '\r' || C == '\n'; };
  while (!S.empty() && blank(S.front())) S.remove_prefix(1);
  while (!S.empty() && blank(S.back())) S.remove_suffix(1);
  return S;
}

// Days from 1970-01-01 to the given day of the Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t Y, unsigned M, unsigned D) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at the very end.
  Y -= M <= 2;
  // Rounds down for negative years too, so that yoe stays within 0 to 399.
  const std::int64_t era = (Y >= 0 ? Y : Y - 399) / 400;
  const auto yoe = static_cast<unsigned>(Y - era * 400);
  // The day within the March-based year, from 0: 1 March gives 0 and 1 January gives (153 * 10 +
  // 2) / 5 = 306.
  const unsigned doy = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeapYear(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

// An ISO date yyyy-mm-dd as a serial day number, days since 1899-12-30.
bool ReadDate(std::string_view S, double& Serial) {
  if (S.size() != 10 || S[4] != '-' || S[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(S[i])) return false;
  auto number = [S](std::size_t From, std::size_t Count) {
    int n = 0;
    for (std::size_t i = From; i < From + Count; ++i) n = n * 10 + (S[i] - '0');
    return n;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // The month has to be checked first, since it indexes MonthDays.
  if (day > MonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) return false;
  // Before March 1900 Excel and Lotus count a 29 February 1900 that never was.
  if (year < 1900 || (year == 1900 && month < 3)) return false;
  Serial = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               DaysFromCivil(1899, 12, 30));
  return true;
}

// The digits of a number without sign, currency or percent: fills Normal with the integer digits,
// a point and the decimals, and Look's Thousands and Decimals.
bool ReadDigits(std::string_view S, TNumberStyle Style, std::string& Normal, TNumberLook& Look) {
  // Normal may already hold a minus, so positions in it are counted from here.
  const std::size_t start = Normal.size();
  const char decimal = Style == TNumberStyle::Comma ? ',' : '.';
  std::size_t i = 0;
  auto run = [&]() {
    const std::size_t from = i;
    while (i < S.size() && IsDigit(S[i])) Normal += S[i++];
    return i - from;
  };
  const std::size_t first = run();
  if (first == 0) return false;
  std::size_t integerDigits = first;
  char separator = 0;
  while (i < S.size() && S[i] != decimal) {
    const char c = S[i];
    const bool isSeparator = Style == TNumberStyle::Comma ? (c == '.' || IsSpace(c)) : c == ',';
    // Refuses a second kind of separator ("1.234 567" in Comma style) and grouping that begins
    // after more than three digits ("1234,567" in Point style).
    if (!isSeparator || (separator != 0 && c != separator) || first > 3) return false;
    separator = c;
    ++i;
    if (run() != 3) return false;
    integerDigits += 3;
  }
  // A lone "0" passes, while "007" and "0,123" in Point style are refused.
  if (Normal[start] == '0' && integerDigits > 1) return false;
  Look.Thousands = separator != 0;
  // Written even when no decimals follow: from_chars accepts "5.", and the count below can rely on
  // the point's position.
  Normal += '.';
  if (i < S.size()) {
    ++i;  // the decimal separator
    const std::size_t decimals = run();
    if (decimals == 0 || i != S.size()) return false;
    if (decimals > MaxDecimals) return false;
    Look.Decimals = static_cast<std::int32_t>(decimals);
  }
  const std::size_t point = start + integerDigits;
  const std::size_t firstSignificant = Normal.find_first_of("123456789", start);
  if (firstSignificant != std::string::npos) {
    const std::size_t lastSignificant = Normal.find_last_of("123456789");
    // Counts from the first to the last nonzero digit, so zeros at either end are free. "1,200.50"
    // becomes "1200.50", whose span "1200.5" is six characters, or five digits without the point.
    std::size_t significant = lastSignificant - firstSignificant + 1;
    if (firstSignificant < point && lastSignificant > point) --significant;  // not the point
    if (significant > MaxSignificantDigits) return false;
  }
  return true;
}

bool ReadNumber(std::string_view S, TNumberStyle Style, TCellValue& Cell) {
  TNumberLook look;
  look.Style = Style;
  bool negative = false;
  if (!S.empty() && S.front() == '(') {
    if (S.size() < 2 || S.back() != ')') return false;
    look.Parentheses = negative = true;
    S = S.substr(1, S.size() - 2);
  }
  auto readSign = [&]() {
    // Inside parentheses a sign is left in place, and ReadDigits then refuses the text.
    if (look.Parentheses || S.empty() || (S.front() != '-' && S.front() != '+')) return false;
    negative = S.front() == '-';
    look.Plus = !negative;
    S.remove_prefix(1);
    return true;
  };
  const bool signFirst = readSign();
  // A currency sign in front, with one space or none, and perhaps the sign after it.
  if (!S.empty() && IsCurrency(S.front())) {
    look.Currency = S.front();
    S.remove_prefix(1);
    if (!S.empty() && IsSpace(S.front())) {
      look.CurrencySpace = true;
      S.remove_prefix(1);
    }
    // With a sign already read, a second one as in "-€ -5" stays in S and fails in ReadDigits.
    if (!signFirst && readSign()) look.SignAfterCurrency = true;
  }
  // A currency sign or a percent sign after the digits, with one space or none.
  auto readSpaceBack = [&S]() {
    if (S.empty() || !IsSpace(S.back())) return false;
    S.remove_suffix(1);
    return true;
  };
  if (!S.empty() && IsCurrency(S.back())) {
    // Refuses a currency sign at both ends.
    if (look.Currency != 0) return false;
    look.Currency = S.back();
    look.CurrencyAfter = true;
    S.remove_suffix(1);
    // Takes one space only; a second one reaches ReadDigits, which refuses it.
    look.CurrencySpace = readSpaceBack();
  } else if (!S.empty() && S.back() == '%') {
    if (look.Currency != 0) return false;
    look.Percent = true;
    S.remove_suffix(1);
    look.PercentSpace = readSpaceBack();
  }
  std::string normal;
  normal.reserve(S.size() + 4);
  if (negative) normal += '-';
  if (!ReadDigits(S, Style, normal, look)) return false;
  // The exponent lets from_chars round once: "12.5%" is read as "12.5e-2", where dividing 12.5 by
  // 100 afterwards could round a second time for other values.
  if (look.Percent) normal += "e-2";
  double value = 0;
  const char* end = normal.data() + normal.size();
  const auto [ptr, ec] = std::from_chars(normal.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
  // Cell is written only after every check has passed, so a refused text leaves it as it was.
  Cell.Kind = TCellKind::Number;
  Cell.Value = value + 0.0;  // "-0" is 0
  Cell.Look = std::move(look);
  return true;
}

}  // namespace

TCellValue ReadCell(std::string_view Text, TNumberStyle Style) {
  TCellValue cell;
  if (Style == TNumberStyle::None) return cell;
  const std::string_view s = Trimmed(Text);
  if (s.empty()) return cell;
  // The cheapest refusal first: every number or date holds a digit.
  if (s.find_first_of("0123456789") == std::string_view::npos) return cell;
  if (ReadDate(s, cell.Value)) {
    cell.Kind = TCellKind::Date;
    return cell;
  }
  if (!ReadNumber(s, Style, cell)) cell = TCellValue();
  return cell;
}

// Puts the digits, the percent sign and the quoted currency sign together. "€ 1,234.50" in Point
// style has Thousands, two Decimals and CurrencySpace, which gives "€ " in quotes followed by
// #,##0.00.
std::string NumberFormatOf(const TNumberLook& Look) {
  std::string body = Look.Thousands ? "#,##0" : "0";
  if (Look.Decimals > 0) {
    body += '.';
    body.append(static_cast<std::size_t>(Look.Decimals), '0');
  }
  if (Look.Percent) body += Look.PercentSpace ? " %" : "%";
  std::string prefix, suffix;
  if (Look.Currency != 0) {
    const std::string currency(1, Look.Currency);
    const std::string sign = "\"" + currency + "\"";
    const std::string spaced = Look.CurrencyAfter ? "\" " + currency + "\"" : "\"" + currency + " \"";
    (Look.CurrencyAfter ? suffix : prefix) = Look.CurrencySpace ? spaced : sign;
  }
  // A format of one section puts the minus in front of everything; where the report wrote it
  // elsewhere, or wrote a plus, a second section says where.
  if (Look.Parentheses) return prefix + body + suffix + ";(" + prefix + body + suffix + ")";
  // Tested before Plus because both can be set: "€ +5" needs its plus after the currency sign, not
  // in front of it.
  if (Look.SignAfterCurrency)
    return prefix + (Look.Plus ? "+" : "") + body + suffix + ";" + prefix + "-" + body + suffix;
  if (Look.Plus) return "+" + prefix + body + suffix + ";-" + prefix + body + suffix;
  return prefix + body + suffix;
}

}  // namespace velto
