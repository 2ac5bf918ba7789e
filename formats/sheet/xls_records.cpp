#include "formats/sheet/xls_records.h"

#include "core/byte_cursor.h"
#include "core/text_encoding.h"

namespace velto {

using namespace std::string_view_literals;

namespace {
std::string Record(std::int32_t Opcode, std::string_view Body) {
  std::string s;
  s.reserve(4 + Body.size());
  AppendWord(s, Opcode);
  AppendWord(s, static_cast<std::int32_t>(Body.size()));
  s += Body;
  return s;
}
}  // namespace

std::string XLSBOFRecord() { return Record(0x0409, "\x00\x00\x10\x00\x00\x00"sv); }

std::string XLSCodePageRecord() { return Record(0x0042, WordToStr(1252)); }

std::string XLSFormatRecord(std::string_view Format) {
  std::string body(1, static_cast<char>(static_cast<std::uint8_t>(Format.size())));
  body += Format;
  return Record(0x001E, body);
}

std::string XLSFontKey(const TFont& Font) {
  std::int32_t attributes = 0;
  if (Font.Bold()) attributes += 1;
  if (Font.Italic()) attributes += 2;
  if (Font.Underline()) attributes += 4;
  if (Font.StrikeOut()) attributes += 8;
  // Font names are UTF-8 here; the sheet holds them in Windows-1252.
  const std::string cp1252 = SplitText(Font.Name, TTextEncoding::Utf8).Cp1252;
  std::string_view name = std::string_view(cp1252).substr(0, XLSMaxFontNameLength);
  std::string key;
  key.reserve(7 + name.size());
  AppendWord(key, Font.Size * 20);
  AppendWord(key, attributes);
  AppendWord(key, 0);
  key += static_cast<char>(static_cast<std::uint8_t>(name.size()));
  key += name;
  return key;
}

std::string XLSFontRecord(std::string_view Key) { return Record(0x0231, Key); }

std::string XLSXFKey(std::int32_t FontNumber, std::int32_t FormatNumber, TAlignment Alignment) {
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
  c.Byte(XLSUsedFontAndAlignment);
  c.Put(std::string_view("\0\0\0\0\0\0", 6));  // no pattern, no borders
  c.Close();
  return key;
}

std::string XLSXFRecord(std::string_view Key) { return Record(0x0443, Key); }

void AppendXLSLabelRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::int32_t XF,
                          std::string_view Text) {
  const auto n = static_cast<std::int32_t>(Text.size());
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

std::string XLSEOFRecord() { return Record(0x000A, {}); }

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
