// The records of an Excel 4.0 (BIFF4) worksheet stream, each built as a byte string: a 16-bit
// opcode, a 16-bit body length, then the body, every number little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/sheet/sheet_records.h"
#include <velto/graphics.h>

namespace velto {

// Rows 0 to 16383 (readers refuse or drop the rows beyond), columns 0 to 255.
inline constexpr TSheetLimits XLSLimits{"Excel File", "XLS", 16383, 255};
// The longest cell text whose LABEL body length (text + 8) still fits 16 bits.
inline constexpr std::size_t XLSMaxTextLength = 65535 - 8;
// The longest font name the FONT record's length byte can describe.
inline constexpr std::size_t XLSMaxFontNameLength = 255;
// Font table positions 0 to 254 have a one-byte font number (0 to 3, 5 to 255).
inline constexpr std::int32_t XLSFontPositions = 255;
// The first XF number of the cell-format table: twenty fixed XF records come before it.
inline constexpr std::int32_t XLSFirstTableXF = 20;
// Used-attribute flags of a cell XF: its own font (0x08) and alignment (0x10) hold, not the
// parent style's; a cell XF with a number format of its own adds 0x04.
inline constexpr std::uint8_t XLSUsedFontAndAlignment = 0x18;
inline constexpr std::uint8_t XLSUsedNumberFormat = 0x04;
// Format table positions 0 to 255 have a one-byte format number.
inline constexpr std::int32_t XLSFormatPositions = 256;
// The fixed XF record of a plain cell (Arial 10, "General"), the columns' default format.
inline constexpr std::int32_t XLSDefaultCellXF = 14;
// The widest column a COLINFO record gives: 255 characters.
inline constexpr std::int32_t XLSMaxColumnWidth = 255 * 256;

// BOF (0x0409): version 0, worksheet stream.
std::string XLSBOFRecord();
// CODEPAGE (0x0042): the text bytes are Windows-1252.
std::string XLSCodePageRecord();
// FORMAT (0x001E): a length byte and the format string: BIFF2 and BIFF3's record, in which the
// writer has always written "General" when the sheet has no other format.
std::string XLSFormatRecord(std::string_view Format);
// FORMAT (0x041E) as BIFF4 writes it: the format's number (its place in the format table, which
// BIFF4 readers count themselves; gnumeric takes it from here), a length byte and the format
// string, cut to 255 bytes.
std::string XLSFormat4Record(std::int32_t Number, std::string_view Format);
// The body of a FONT record for Font: height in twentieths of a point, attribute bits (1 bold,
// 2 italic, 4 underline, 8 strike-out), colour index 0, the name's length byte and the name, cut
// to 255 bytes.
std::string XLSFontKey(const TFont& Font);
// FONT (0x0231) with a font key as its body.
std::string XLSFontRecord(std::string_view Key);
// The body of a cell XF record: font and format numbers (a byte each), a cell record with parent
// XF 0, the horizontal alignment (1 left, 2 centred, 3 right), own font and alignment used (and
// own number format, when FormatNumber is not 0), no pattern, no borders.
std::string XLSXFKey(std::int32_t FontNumber, std::int32_t FormatNumber, TAlignment Alignment);
// XF (0x0443) with a 12-byte key as its body.
std::string XLSXFRecord(std::string_view Key);
// LABEL (0x0204): row, column, XF number, the text's length and the text. Text must be at most
// XLSMaxTextLength bytes.
void AppendXLSLabelRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                          std::string_view Text);
std::string XLSLabelRecord(std::int32_t Row, std::int32_t Col, std::int32_t XF, std::string_view Text);
// NUMBER (0x0203): row, column, XF number, the value as an IEEE 754 double.
void AppendXLSNumberRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                           double Value);
std::string XLSNumberRecord(std::int32_t Row, std::int32_t Col, std::int32_t XF, double Value);
// The 32-bit RK form of Value when one gives back exactly Value: a 30-bit integer (flag 0x02), a
// 30-bit integer of hundredths (flags 0x03: 1112.5 is 111250 / 100), or the upper 30 bits of the
// double when its lower 34 bits are zero (flag 0x00); none otherwise.
std::optional<std::uint32_t> XLSRKValue(double Value);
// The value an RK form stands for, as readers decode it.
double XLSRKDecode(std::uint32_t RK);
// RK (0x027E): row, column, XF number, the RK form of a number.
void AppendXLSRKRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                       std::uint32_t RK);
// A number cell: RK where an RK form holds Value exactly, NUMBER otherwise.
void AppendXLSNumberCell(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF, double Value);
// COLINFO (0x007D): the columns FirstCol to LastCol, their width in 1/256 of the width of the
// default font's digit "0", their default XF, no option flags, two unused bytes.
std::string XLSColInfoRecord(std::int32_t FirstCol, std::int32_t LastCol, std::int32_t Width,
                             std::int32_t XF);
// The COLINFO width of a column whose widest text is Microns wide, with DigitWidth the width of
// the default font's "0" (both µm): the text and the cell's margins, 2 pixels on either side and
// the 1-pixel grid line (5 pixels at 96 dpi, 1323 µm), in digits rounded up to a 256th, and one
// digit more for readers that set a text wider than its hinted 96-dpi measure (LibreOffice shows
// "###" for a number that misses its room by a pixel); at most 255 digits.
std::int32_t XLSColumnWidth(std::int32_t Microns, std::int32_t DigitWidth);
// EOF (0x000A).
std::string XLSEOFRecord();

// The twenty fixed XF records (numbers 0 to 19), complete, in number order.
const std::array<std::string_view, 20>& XLSFixedXFRecords();
// The six STYLE records (0x0293), complete, in file order.
const std::array<std::string_view, 6>& XLSStyleRecords();

}  // namespace velto
