// What the three worksheet writers share: 16-bit record numbers, the cleaning of a cell text, and
// the row and column limits of a format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_item.h"

namespace velto {

class TVeltoFilter;

// Value as two bytes, low byte first: the low byte of Value, then the low byte of Value / 256
// (truncated toward zero). 0 to 65535 give their 16-bit little-endian form; 65536 gives 00 00 and
// -1 gives FF 00.
inline std::string WordToStr(std::int32_t Value) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(static_cast<std::uint8_t>(Value));
  s[1] = static_cast<char>(static_cast<std::uint8_t>(Value / 256));
  return s;
}

// Appends WordToStr(Value) to Out.
inline void AppendWord(std::string& Out, std::int32_t Value) {
  Out += static_cast<char>(static_cast<std::uint8_t>(Value));
  Out += static_cast<char>(static_cast<std::uint8_t>(Value / 256));
}

// A run's text as a cell holds it: every CR LF pair becomes one space (a lone CR or LF stays), and
// the result is cut to its first MaxLength bytes.
std::string CellText(std::string_view Text, std::size_t MaxLength);
// CellText(Text, MaxLength) without a copy where none is needed: a view of Text itself when it
// holds no CR LF pair, otherwise of Scratch, which then holds the cleaned text.
std::string_view CellTextView(std::string_view Text, std::size_t MaxLength, std::string& Scratch);
// The same, adding 1 to Cut when the text was longer than MaxLength.
inline std::string_view CellTextView(std::string_view Text, std::size_t MaxLength, std::string& Scratch,
                                     std::int64_t& Cut) {
  const std::string_view whole = CellTextView(Text, std::string_view::npos, Scratch);
  if (whole.size() <= MaxLength) return whole;
  ++Cut;
  return whole.substr(0, MaxLength);
}

// The warning of a job whose texts lost Count characters beyond Windows-1252 (each written as "?"):
// the sheet formats hold 8-bit text only. Names the format by its filter name.
std::string LostCharactersWarning(std::string_view FormatName, std::int64_t Count);

// The warning of a job in which Count texts were longer than the MaxLength characters a cell of the
// format holds, each cut to its first MaxLength. Names the format by its filter name.
std::string CutTextsWarning(std::string_view FormatName, std::int64_t Count, std::size_t MaxLength);

// The lines, boxes, pictures and links of a job that a worksheet writer left out, counted by kind,
// for the one warning of the job that says so.
struct TLeftOut {
  std::int64_t Lines = 0;
  std::int64_t Boxes = 0;
  std::int64_t Pictures = 0;
  std::int64_t Links = 0;

  // Counts Item by its kind (a text run counts when it carries a link).
  void Add(const TReportItem& Item);
  // Counts every item of Band.
  void AddAll(const TReportBand& Band) {
    for (const TReportItem* item : Band) Add(*item);
  }
  bool Empty() const { return Lines + Boxes + Pictures + Links == 0; }
  // "FormatName: 2 pictures, 12 lines and 3 boxes were left out: Holds", naming only the kinds
  // counted; empty when none was.
  std::string Warning(std::string_view FormatName, std::string_view Holds) const;
};

// Why XLS, WK1 and WQ1 leave the drawings and links out, for TLeftOut::Warning.
inline constexpr std::string_view SheetHoldsCellsOnly =
    "the worksheet holds the cells' texts only (no pictures, lines, boxes or links)";

// The width of the digit "0" in the sheets' default font, Arial 10, measured by Filter as it
// measures runs (µm): the unit in which the writers give column widths. Excel counts a column's
// width in 256ths of this digit (of its first font, Arial 10 here); Lotus and Quattro count
// characters, which readers show at least this wide.
std::int32_t SheetDigitWidth(TVeltoFilter& Filter);

// The cells a worksheet format can address: rows 0 to LastRow, columns 0 to LastColumn.
struct TSheetLimits {
  std::string_view FormatName;  // the writer's filter name
  std::string_view Extension;
  std::int32_t LastRow;
  std::int32_t LastColumn;
};

// The error of CheckCell; Row or Col must lie past Limits.
[[noreturn]] void RaiseCellLimit(const TSheetLimits& Limits, const std::string& FileName, std::int32_t Row,
                                 std::int32_t Col);
// Raises ERangeError naming the format, its limit and the job file when Row or Col lies past
// Limits: such a cell cannot be written without overwriting or losing another.
inline void CheckCell(const TSheetLimits& Limits, const std::string& FileName, std::int32_t Row,
                      std::int32_t Col) {
  if (Row < 0 || Row > Limits.LastRow || Col < 0 || Col > Limits.LastColumn)
    RaiseCellLimit(Limits, FileName, Row, Col);
}

}  // namespace velto
