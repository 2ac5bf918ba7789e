/*
 * Builds the byte strings of the WK1 and WQ1 records. The Append functions add a record to a
 * caller's string, so that one buffer can gather many, and their counterparts without Append
 * return a single record. The label layouts differ between the formats; number, width and EOF
 * records are shared.
 */
#include "formats/sheet/lotus_records.h"

#include <algorithm>
#include <bit>

#include "core/byte_cursor.h"

namespace velto {

using namespace std::string_view_literals;

// The sv literal carries its length; as a plain C string it would end at the first zero byte.
std::string WK1BOFRecord() { return std::string("\x00\x00\x02\x00\x06\x04"sv); }

std::string WQ1BOFRecord() { return std::string("\x00\x00\x02\x00\x20\x51"sv); }

void AppendWK1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  const auto n = static_cast<std::int32_t>(Text.size());
  // Four header bytes and seven fixed body bytes surround the text: "AB" has a body length of 9
  // and takes 13 bytes.
  TByteCursor c(Out, 11 + Text.size());
  c.Word(0x000F);
  c.Word(n + 7);  // format, column, row, prefix, text, zero byte
  c.Byte(0xFF);
  c.Word(Col);
  c.Word(Row);
  c.Put('\'');
  c.Put(Text);
  c.Byte(0);
  c.Close();
}

std::string WK1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWK1LabelRecord(s, Col, Row, Text);
  return s;
}

void AppendWQ1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  const auto n = static_cast<std::int32_t>(Text.size());
  TByteCursor c(Out, 11 + Text.size());
  c.Word(0x000F);
  c.Word(n + 7);  // format, column, row, prefix, length byte, text
  c.Byte(0xFF);
  c.Word(Col);
  c.Word(Row);
  c.Put('\'');
  // One byte holds the length, which is why WQ1 text ends at 255 bytes.
  c.Byte(n);
  c.Put(Text);
  c.Close();
}

std::string WQ1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWQ1LabelRecord(s, Col, Row, Text);
  return s;
}

std::uint8_t LotusFormatByte(const TCellValue& Value) {
  if (Value.Kind == TCellKind::Date) return LotusDateFormat;
  const TNumberLook& look = Value.Look;
  // The first match wins, so currency goes before grouping: "€ 1,234.50" gives 0x80 | 0x20 | 2 =
  // 0xA2, and "12.5%" gives 0xB1.
  std::uint8_t type = 0x00;  // fixed
  if (look.Percent)
    type = 0x30;
  else if (look.Currency != 0)
    type = 0x20;
  else if (look.Thousands)
    type = 0x40;
  return static_cast<std::uint8_t>(LotusProtected | type | std::clamp(look.Decimals, 0, 15));
}

void AppendLotusNumberRecord(std::string& Out, std::uint8_t Format, std::int32_t Col, std::int32_t Row,
                             double Value) {
  TByteCursor c(Out, 17);
  c.Word(0x000E);
  c.Word(13);  // format, column, row, value
  c.Byte(Format);
  c.Word(Col);
  c.Word(Row);
  auto bits = std::bit_cast<std::uint64_t>(Value);
  // Shifting puts the low byte first whatever the host's byte order: 1.0 becomes six zero bytes,
  // then F0 3F.
  for (int i = 0; i < 8; ++i, bits >>= 8) c.Byte(static_cast<std::int32_t>(bits & 0xFF));
  c.Close();
}

std::string LotusNumberRecord(std::uint8_t Format, std::int32_t Col, std::int32_t Row, double Value) {
  std::string s;
  AppendLotusNumberRecord(s, Format, Col, Row, Value);
  return s;
}

std::string LotusColumnWidthRecord(std::int32_t Col, std::int32_t Width) {
  std::string s;
  TByteCursor c(s, 7);
  c.Word(0x0008);
  c.Word(3);
  c.Word(Col);
  c.Byte(Width);
  c.Close();
  return s;
}

std::int32_t LotusColumnWidth(std::int32_t Microns, std::int32_t CharWidth) {
  // Without a character width there is nothing to divide by, so a fixed width is used.
  if (CharWidth <= 0) return 9;
  const std::int64_t text = std::max<std::int64_t>(Microns, 0);
  // With characters of 2000 µm, a text of 10000 µm takes 5 + 1 = 6 and one of 10001 µm takes 7.
  // The 64-bit sum cannot overflow.
  const std::int64_t chars = (text + CharWidth - 1) / CharWidth + 1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(chars, 1, LotusMaxColumnWidth));
}

// The body length is zero, so the record is its header alone.
std::string LotusEOFRecord() { return std::string("\x01\x00\x00\x00"sv); }

}  // namespace velto
