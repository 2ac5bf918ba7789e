#include "formats/sheet/lotus_records.h"

namespace velto {

using namespace std::string_view_literals;

namespace {
// Everything of a LABEL record before its text: opcode, body length, format byte, column, row,
// prefix; the two-byte numbers as AppendWord writes them.
void AppendLabelHead(std::string& Out, std::int32_t Col, std::int32_t Row, std::size_t TextLength) {
  const std::int32_t length = static_cast<std::int32_t>(TextLength) + 7;
  auto byte = [](std::int32_t v) { return static_cast<char>(static_cast<std::uint8_t>(v)); };
  const char head[10] = {'\x0F',    '\x00',         byte(length), byte(length / 256), '\xFF',
                         byte(Col), byte(Col / 256), byte(Row),    byte(Row / 256),    '\''};
  Out.append(head, sizeof head);
}
}  // namespace

std::string WK1BOFRecord() { return std::string("\x00\x00\x02\x00\x06\x04"sv); }

std::string WQ1BOFRecord() { return std::string("\x00\x00\x02\x00\x20\x51"sv); }

void AppendWK1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  AppendLabelHead(Out, Col, Row, Text.size());
  Out += Text;
  Out += '\0';
}

std::string WK1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWK1LabelRecord(s, Col, Row, Text);
  return s;
}

void AppendWQ1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  AppendLabelHead(Out, Col, Row, Text.size());
  Out += static_cast<char>(static_cast<std::uint8_t>(Text.size()));
  Out += Text;
}

std::string WQ1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWQ1LabelRecord(s, Col, Row, Text);
  return s;
}

std::string LotusEOFRecord() { return std::string("\x01\x00\x00\x00"sv); }

}  // namespace velto
