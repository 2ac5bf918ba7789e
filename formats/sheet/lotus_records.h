// The records of Lotus 123 (WK1) and Quattro (WQ1) worksheet files, each built as a byte string:
// a 16-bit opcode, a 16-bit body length, then the body, every number little-endian. A file holds
// one BOF, the column widths (COLW1) when it has them, the LABEL and NUMBER records, one EOF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/sheet/cell_value.h"
#include "formats/sheet/sheet_records.h"

namespace velto {

// Rows 0 to 65535, columns 0 to 255.
inline constexpr TSheetLimits WK1Limits{"Lotus 123 File", "WK1", 65535, 255};
// Rows 0 to 32767 (a reader refuses the whole file from row 32768), columns 0 to 255.
inline constexpr TSheetLimits WQ1Limits{"Quattro File", "WQ1", 32767, 255};
// The longest WK1 text whose LABEL body length (text + 7) still fits 16 bits.
inline constexpr std::size_t WK1MaxTextLength = 65535 - 7;
// The longest WQ1 text its length byte can describe.
inline constexpr std::size_t WQ1MaxTextLength = 255;

// BOF (0x0000) with version 0x0406.
std::string WK1BOFRecord();
// BOF (0x0000) with version 0x5120.
std::string WQ1BOFRecord();
// LABEL (0x000F): format byte FF, column, row, the prefix ' of a left-aligned label, then the text
// and a zero byte. Text must be at most WK1MaxTextLength bytes.
void AppendWK1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text);
std::string WK1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text);
// LABEL (0x000F) as in WK1 files, but the text comes after a length byte instead of before a zero
// byte. Text must be at most WQ1MaxTextLength bytes.
void AppendWQ1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text);
std::string WQ1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text);
// The format byte of a cell (the first byte of a cell record): bit 7 protection (set, as in every
// label the writers give), bits 4 to 6 the format type, bits 0 to 3 the decimals or, with type 7,
// a special format. The nearest one to how the report wrote a number: percent (type 3) when it
// ends in a percent sign, currency (2, the reader's currency sign) when it has a currency sign,
// comma (4, thousands separated) when its digits are grouped, fixed (0) otherwise, each with the
// text's decimals (at most 15); a date is special format 2, day-month-year.
inline constexpr std::uint8_t LotusProtected = 0x80;
inline constexpr std::uint8_t LotusDateFormat = 0xF2;
std::uint8_t LotusFormatByte(const TCellValue& Value);
// NUMBER (0x000E): format byte, column, row, the value as an IEEE 754 double; the same in both
// formats.
void AppendLotusNumberRecord(std::string& Out, std::uint8_t Format, std::int32_t Col, std::int32_t Row,
                             double Value);
std::string LotusNumberRecord(std::uint8_t Format, std::int32_t Col, std::int32_t Row, double Value);
// COLW1 (0x0008): the width of column Col in characters; the same in both formats.
std::string LotusColumnWidthRecord(std::int32_t Col, std::int32_t Width);
// The COLW1 width of a column whose widest text is Microns wide, with CharWidth the width of a
// character (both µm): the text and one character for the margins, rounded up; 1 to 240, the
// widest column 1-2-3 allows.
inline constexpr std::int32_t LotusMaxColumnWidth = 240;
std::int32_t LotusColumnWidth(std::int32_t Microns, std::int32_t CharWidth);
// EOF (0x0001), the same in both formats.
std::string LotusEOFRecord();

}  // namespace velto
