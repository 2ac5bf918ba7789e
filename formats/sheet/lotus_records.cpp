#include "formats/sheet/lotus_records.h"

#include "core/byte_cursor.h"

namespace velto {

using namespace std::string_view_literals;

std::string WK1BOFRecord() { return std::string("\x00\x00\x02\x00\x06\x04"sv); }

std::string WQ1BOFRecord() { return std::string("\x00\x00\x02\x00\x20\x51"sv); }

void AppendWK1LabelRecord(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text) {
  const auto n = static_cast<std::int32_t>(Text.size());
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
  c.Byte(n);
  c.Put(Text);
  c.Close();
}

std::string WQ1LabelRecord(std::int32_t Col, std::int32_t Row, std::string_view Text) {
  std::string s;
  AppendWQ1LabelRecord(s, Col, Row, Text);
  return s;
}

std::string LotusEOFRecord() { return std::string("\x01\x00\x00\x00"sv); }

}  // namespace velto
