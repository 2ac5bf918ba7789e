// The records of Lotus 123 (WK1) and Quattro (WQ1) worksheet files, each built as a byte string:
// a 16-bit opcode, a 16-bit body length, then the body, every number little-endian. A file holds
// one BOF, the LABEL records, one EOF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// EOF (0x0001), the same in both formats.
std::string LotusEOFRecord();

}  // namespace velto
