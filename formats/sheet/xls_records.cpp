/*
 * Turns sheet data into BIFF4 record bytes, without keeping any state between calls. Simple
 * records pass a finished body to Record, which puts the opcode and length in front; cell and
 * column records go through a TByteCursor opened with the size of the whole record. Fonts and cell
 * formats take two steps: a key function builds the body, by which equal formats can be
 * recognised, and a record function wraps that key. Number cells pass through XLSRKValue, which
 * decides between the short and the full record.
 */
#include "formats/sheet/xls_records.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/byte_cursor.h"
#include "core/text_encoding.h"

namespace velto {

using namespace std::string_view_literals;

namespace {
// The length word counts the body alone, not the four header bytes, so a body must stay below
// 65536 bytes.
std::string Record(std::int32_t Opcode, std::string_view Body) {
  std::string s;
  s.reserve(4 + Body.size());
  AppendWord(s, Opcode);
  AppendWord(s, static_cast<std::int32_t>(Body.size()));
  s += Body;
  return s;
}
}  // namespace

// The sv suffix keeps the zero bytes: taken as a C string, this body would end at its first byte
// and be empty.
std::string XLSBOFRecord() { return Record(0x0409, "\x00\x00\x10\x00\x00\x00"sv); }

std::string XLSCodePageRecord() { return Record(0x0042, WordToStr(1252)); }

std::string XLSFormatRecord(std::string_view Format) {
  std::string body(1, static_cast<char>(static_cast<std::uint8_t>(Format.size())));
  body += Format;
  return Record(0x001E, body);
}

std::string XLSFormat4Record(std::int32_t Number, std::string_view Format) {
  // Cut before the length byte is taken, so that byte and the text after it agree. "0.00" gives a
  // body of 7 bytes: number 2, length 1, text 4.
  Format = Format.substr(0, 255);
  std::string body;
  AppendWord(body, Number);
  body += static_cast<char>(static_cast<std::uint8_t>(Format.size()));
  body += Format;
  return Record(0x041E, body);
}

// Fonts that differ only in a property left out here, such as colour, get the same key and so
// share one FONT record.
std::string XLSFontKey(const TFont& Font) {
  std::int32_t attributes = 0;
  if (Font.Bold()) attributes += 1;
  if (Font.Italic()) attributes += 2;
  if (Font.Underline()) attributes += 4;
  if (Font.StrikeOut()) attributes += 8;
  // Font names are UTF-8 here; the sheet holds them in Windows-1252.
  const std::string cp1252 = SplitText(Font.Name, TTextEncoding::Utf8).Cp1252;
  // Cut after the conversion, when each character is one byte: cutting the UTF-8 name could split
  // a character.
  std::string_view name = std::string_view(cp1252).substr(0, XLSMaxFontNameLength);
  std::string key;
  key.reserve(7 + name.size());
  // A 10-point font is stored as 200.
  AppendWord(key, Font.Size * 20);
  AppendWord(key, attributes);
  AppendWord(key, 0);
  key += static_cast<char>(static_cast<std::uint8_t>(name.size()));
  key += name;
  return key;
}

std::string XLSFontRecord(std::string_view Key) { return Record(0x0231, Key); }

std::string XLSXFKey(std::int32_t FontNumber, std::int32_t FormatNumber, TAlignment Alignment) {
  // Any alignment other than right or centred is written as left.
  std::int32_t h = 1;
  if (Alignment == taRightJustify)
    h = 3;
  else if (Alignment == taCenter)
    h = 2;
  std::string key;
  TByteCursor c(key, 12);
  c.Byte(FontNumber);
  c.Byte(FormatNumber);
  c.Word(0);  // a cell record, parent XF 0
  c.Byte(h);
  c.Byte(FormatNumber == 0 ? XLSUsedFontAndAlignment : XLSUsedFontAndAlignment | XLSUsedNumberFormat);
  // The length is given because the zeros would otherwise end the literal at once. These six bytes
  // complete the 12 announced to the cursor: 1 + 1 + 2 + 1 + 1 + 6.
  c.Put(std::string_view("\0\0\0\0\0\0", 6));  // no pattern, no borders
  c.Close();
  return key;
}

std::string XLSXFRecord(std::string_view Key) { return Record(0x0443, Key); }

void AppendXLSLabelRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                          std::string_view Text) {
  const auto n = static_cast<std::int32_t>(Text.size());
  // Four header bytes and four 2-byte fields make the 12; the body length below leaves out the
  // header, hence 8.
  TByteCursor c(Out, 12 + Text.size());
  c.Word(0x0204);
  c.Word(n + 8);  // row, column, XF, length, text
  c.Word(Row);
  c.Word(Col);
  c.Word(XF);
  c.Word(n);
  c.Put(Text);
  c.Close();
}

std::string XLSLabelRecord(std::int32_t Row, std::int32_t Col, std::int32_t XF, std::string_view Text) {
  std::string s;
  AppendXLSLabelRecord(s, Row, Col, XF, Text);
  return s;
}

namespace {
// Shifting out the low byte first gives little-endian order on any host: 1.0 becomes six zero
// bytes, then F0 3F.
void PutDouble(TByteCursor& C, double Value) {
  auto bits = std::bit_cast<std::uint64_t>(Value);
  for (int i = 0; i < 8; ++i, bits >>= 8) C.Byte(static_cast<std::int32_t>(bits & 0xFF));
}
void PutLong(TByteCursor& C, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i, Value >>= 8) C.Byte(static_cast<std::int32_t>(Value & 0xFF));
}
}  // namespace

void AppendXLSNumberRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                           double Value) {
  TByteCursor c(Out, 18);
  c.Word(0x0203);
  c.Word(14);
  c.Word(Row);
  c.Word(Col);
  c.Word(XF);
  PutDouble(c, Value);
  c.Close();
}

std::string XLSNumberRecord(std::int32_t Row, std::int32_t Col, std::int32_t XF, double Value) {
  std::string s;
  AppendXLSNumberRecord(s, Row, Col, XF, Value);
  return s;
}

double XLSRKDecode(std::uint32_t RK) {
  // The cast to a signed type comes before the shift so that negative integers keep their sign: -5
  // is stored as 0xFFFFFFEE and shifts back to -5.
  double d = (RK & 0x02) != 0 ? static_cast<double>(static_cast<std::int32_t>(RK) >> 2)
                              : std::bit_cast<double>(static_cast<std::uint64_t>(RK & ~3u) << 32);
  return (RK & 0x01) != 0 ? d / 100 : d;
}

std::optional<std::uint32_t> XLSRKValue(double Value) {
  constexpr double Limit = 536870912;  // 2^29: the 30-bit integers are -2^29 to 2^29 - 1
  // Each integer candidate is decoded as a reader would and compared bit by bit, so a rounded
  // value is refused. Comparing bits also tells -0.0 from 0.0: it fails both integer forms and is
  // kept by the upper-bits form as 0x80000000.
  const auto exact = [Value](std::uint32_t RK) {
    return std::bit_cast<std::uint64_t>(XLSRKDecode(RK)) == std::bit_cast<std::uint64_t>(Value);
  };
  if (!std::isfinite(Value)) return std::nullopt;
  for (double scale : {1.0, 100.0}) {
    // Rounding absorbs the error of the multiplication: 0.07 * 100 comes out slightly above 7, is
    // rounded to 7 and gives the RK 31 (7 << 2 | 3), which decodes to exactly 0.07.
    const double n = std::nearbyint(Value * scale);
    // Checked before the cast to a 32-bit integer, which would be undefined for a value out of
    // range; a product that overflows to infinity is skipped here too.
    if (n < -Limit || n >= Limit) continue;
    const auto rk =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(n)) << 2 | 0x02u | (scale == 1 ? 0u : 1u);
    if (exact(rk)) return rk;
  }
  const auto bits = std::bit_cast<std::uint64_t>(Value);
  // The 34 zero bits include the two flag bits, so the upper half is already a valid RK with flags
  // 0. 2^30, too large for the integer forms, becomes 0x41D00000.
  if ((bits & 0x3FFFFFFFFull) == 0) return static_cast<std::uint32_t>(bits >> 32);
  return std::nullopt;
}

void AppendXLSRKRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                       std::uint32_t RK) {
  TByteCursor c(Out, 14);
  c.Word(0x027E);
  c.Word(10);
  c.Word(Row);
  c.Word(Col);
  c.Word(XF);
  PutLong(c, RK);
  c.Close();
}

// The RK record takes 14 bytes against 18, and readers get the same double from either.
void AppendXLSNumberCell(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                         double Value) {
  if (const auto rk = XLSRKValue(Value))
    AppendXLSRKRecord(Out, Row, Col, XF, *rk);
  else
    AppendXLSNumberRecord(Out, Row, Col, XF, Value);
}

std::string XLSColInfoRecord(std::int32_t FirstCol, std::int32_t LastCol, std::int32_t Width,
                             std::int32_t XF) {
  std::string s;
  TByteCursor c(s, 16);
  c.Word(0x007D);
  c.Word(12);
  c.Word(FirstCol);
  c.Word(LastCol);
  c.Word(Width);
  c.Word(XF);
  c.Word(0);  // option flags: shown, no outline
  c.Word(0);
  c.Close();
  return s;
}

std::int32_t XLSColumnWidth(std::int32_t Microns, std::int32_t DigitWidth) {
  constexpr std::int64_t Margins = 1323;  // 5 pixels at 96 dpi
  // Without a measured digit the column gets a plain width of 8 digits.
  if (DigitWidth <= 0) return 8 * 256;
  const std::int64_t text = std::max<std::int64_t>(Microns, 0) + Margins;
  // Adding DigitWidth - 1 makes the division round up. For a text of 10000 µm and a digit of 1900
  // µm: 11323 * 256 / 1900 rounds up to 1526, and the extra digit makes 1782, nearly 7 digits. The
  // 64-bit type keeps the product from overflowing for very wide texts.
  const std::int64_t width = (text * 256 + DigitWidth - 1) / DigitWidth + 256;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(width, 1, XLSMaxColumnWidth));
}

std::string XLSEOFRecord() { return Record(0x000A, {}); }

// The entries already hold their opcode and length, so they must not go through Record. An entry's
// place is its XF number: moving one would break XLSDefaultCellXF and the numbers in the STYLE
// records, and adding one would shift XLSFirstTableXF.
const std::array<std::string_view, 20>& XLSFixedXFRecords() {
  static constexpr std::string_view Style01 =
      "\x43\x04\x0C\x00\x01\x00\xF5\xFF\x20\xF4\x00\xCE\x00\x00\x00\x00"sv;
  static constexpr std::string_view Style23 =
      "\x43\x04\x0C\x00\x02\x00\xF5\xFF\x20\xF4\x00\xCE\x00\x00\x00\x00"sv;
  static constexpr std::string_view Style4To13 =
      "\x43\x04\x0C\x00\x00\x00\xF5\xFF\x20\xF4\x00\xCE\x00\x00\x00\x00"sv;
  // clang-format off
  static constexpr std::array<std::string_view, 20> Records = {
      Style01, Style01, Style23, Style23,
      Style4To13, Style4To13, Style4To13, Style4To13, Style4To13,
      Style4To13, Style4To13, Style4To13, Style4To13, Style4To13,
      "\x43\x04\x0C\x00\x00\x00\x01\x00\x20\x00\x00\xCE\x00\x00\x00\x00"sv,  // 14: a cell format, parent XF 0
      "\x43\x04\x0C\x00\x05\x21\xF5\xFF\x20\xF8\x00\xCE\x00\x00\x00\x00"sv,  // 15
      "\x43\x04\x0C\x00\x05\x1F\xF5\xFF\x20\xF8\x00\xCE\x00\x00\x00\x00"sv,  // 16: Comma
      "\x43\x04\x0C\x00\x05\x20\xF5\xFF\x20\xF8\x00\xCE\x00\x00\x00\x00"sv,  // 17: Comma [0]
      "\x43\x04\x0C\x00\x05\x1E\xF5\xFF\x20\xF8\x00\xCE\x00\x00\x00\x00"sv,  // 18: Currency
      "\x43\x04\x0C\x00\x05\x0D\xF5\xFF\x20\xF8\x00\xCE\x00\x00\x00\x00"sv,  // 19: Currency [0]
  };
  // clang-format on
  return Records;
}

// Complete records as well, each naming its XF record by number, so they depend on the order of
// the XF records.
const std::array<std::string_view, 6>& XLSStyleRecords() {
  static constexpr std::array<std::string_view, 6> Records = {
      "\x93\x02\x04\x00\x10\x80\x03\xFF"sv,  // XF 16: Comma
      "\x93\x02\x04\x00\x11\x80\x06\xFF"sv,  // XF 17: Comma [0]
      "\x93\x02\x04\x00\x12\x80\x04\xFF"sv,  // XF 18: Currency
      "\x93\x02\x04\x00\x13\x80\x07\xFF"sv,  // XF 19: Currency [0]
      "\x93\x02\x04\x00\x00\x80\x00\xFF"sv,  // XF 0: Normal
      "\x93\x02\x04\x00\x14\x80\x05\xFF"sv,  // XF 20: Percent
  };
  return Records;
}

}  // namespace velto
