#include "formats/sheet/lotus_records.h"

namespace velto {

using namespace std::string_view_literals;

namespace {
// Appends a LABEL record whose text takes Room bytes: opcode, body length, format byte, column,
// row, the prefix ' of a left-aligned label, then Room zero bytes; returns where they start.
char* AppendLabelHead(std::string& Out, std::int32_t Col, std::int32_t Row, std::size_t TextLength,
                      std::size_t Room) {
  const std::size_t at = Out.size();
  Out.resize(at + 10 + Room);
  const std::uint64_t head = 0x0F | WordBytes(static_cast<std::int32_t>(TextLength) + 7) << 16 |
                             std::uint64_t{0xFF} << 32 | WordBytes(Col) << 40 |
                             std::uint64_t{static_cast<std::uint8_t>(Row)} << 56;
  const auto tail = static_cast<std::uint16_t>(static_cast<std::uint8_t>(Row / 256) | '\'' << 8);
  char* p = Out.data() + at;
  StoreLittleEndian(p, head, tail);
  return p + 10;
}
}  // namespace

std::string WK1BOFRecord() { return std::string("\x00\x00\x02\x00\x06\x04"sv); }

std::string WQ1BOFRecord() { return std::string("\x00\x00\x02\x00\x20\x51"sv); }

void AppendWK1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  // The text, then the zero byte left by the head.
  char* p = AppendLabelHead(Out, Col, Row, Text.size(), Text.size() + 1);
  if (!Text.empty()) std::memcpy(p, Text.data(), Text.size());
}

std::string WK1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWK1LabelRecord(s, Col, Row, Text);
  return s;
}

void AppendWQ1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  char* p = AppendLabelHead(Out, Col, Row, Text.size(), Text.size() + 1);
  p[0] = static_cast<char>(static_cast<std::uint8_t>(Text.size()));
  if (!Text.empty()) std::memcpy(p + 1, Text.data(), Text.size());
}

std::string WQ1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWQ1LabelRecord(s, Col, Row, Text);
  return s;
}

std::string LotusEOFRecord() { return std::string("\x01\x00\x00\x00"sv); }

}  // namespace velto
