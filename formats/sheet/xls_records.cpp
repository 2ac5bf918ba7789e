#include "formats/sheet/xls_records.h"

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
  std::string_view name = std::string_view(Font.Name).substr(0, XLSMaxFontNameLength);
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

std::string XLSXFKey(std::string_view FontNumber, std::string_view FormatNumber, TAlignment Alignment) {
  char h = 1;
  if (Alignment == taRightJustify)
    h = 3;
  else if (Alignment == taCenter)
    h = 2;
  std::string key;
  key.reserve(12);
  key += FontNumber;
  key += FormatNumber;
  key += "\x00\x00"sv;
  key += h;
  key += static_cast<char>(XLSUsedFontAndAlignment);
  key.append(6, '\0');
  return key;
}

std::string XLSXFRecord(std::string_view Key) { return Record(0x0443, Key); }

void AppendXLSLabelRecord(std::string& Out, std::int32_t Row, std::int32_t Col, std::string_view XF,
                          std::string_view Text) {
  auto n = static_cast<std::int32_t>(Text.size());
  if (XF.size() != 2) {
    Out += "\x04\x02"sv;
    AppendWord(Out, n + 8);
    AppendWord(Out, Row);
    AppendWord(Out, Col);
    Out += XF;
    AppendWord(Out, n);
    Out += Text;
    return;
  }
  // The twelve bytes before the text go into place as a few stores.
  const std::size_t at = Out.size();
  Out.resize(at + 12 + Text.size());
  char* p = Out.data() + at;
  const std::uint64_t head = 0x0204 | WordBytes(n + 8) << 16 | WordBytes(Row) << 32 | WordBytes(Col) << 48;
  const auto xf = static_cast<std::uint16_t>(static_cast<std::uint8_t>(XF[0]) |
                                             static_cast<std::uint8_t>(XF[1]) << 8);
  StoreLittleEndian(p, head, xf);
  p[10] = static_cast<char>(static_cast<std::uint8_t>(n));
  p[11] = static_cast<char>(static_cast<std::uint8_t>(n / 256));
  if (!Text.empty()) std::memcpy(p + 12, Text.data(), Text.size());
}

std::string XLSLabelRecord(std::int32_t Row, std::int32_t Col, std::string_view XF, std::string_view Text) {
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
