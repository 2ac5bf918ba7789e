#include "platform/engine/recording.h"

#include <cstdint>
#include <cstring>
#include <tuple>

#include "platform/classlib/codepage.h"

namespace velto {

bool TFontOrder::operator()(const TFont& A, const TFont& B) const {
  return std::tie(A.Size, A.Color, A.Name) < std::tie(B.Size, B.Color, B.Name) ||
         (std::tie(A.Size, A.Color, A.Name) == std::tie(B.Size, B.Color, B.Name) &&
          A.Style.Mask() < B.Style.Mask());
}

namespace {
// Decodes the sequence at Text[i]; returns its length, or 0 when it is not valid UTF-8.
std::size_t DecodeUtf8(std::string_view Text, std::size_t i, char32_t& CodePoint) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
  unsigned char c = byte(i);
  std::size_t length;
  char32_t min;
  if (c < 0x80) {
    CodePoint = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    length = 2, min = 0x80, CodePoint = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, min = 0x800, CodePoint = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, min = 0x10000, CodePoint = c & 0x07;
  } else {
    return 0;
  }
  if (Text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char d = byte(i + k);
    if ((d & 0xC0) != 0x80) return 0;
    CodePoint = (CodePoint << 6) | (d & 0x3F);
  }
  if (CodePoint < min || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

bool Utf8ToEngineText(std::string_view Utf8, std::string& Out, std::int64_t& Replaced) {
  Out.reserve(Out.size() + Utf8.size());
  std::size_t i = 0;
  while (i < Utf8.size()) {
    // Runs of ASCII, the common case, are copied whole; eight bytes are tested at a time.
    std::size_t ascii = i;
    for (std::uint64_t word; ascii + 8 <= Utf8.size(); ascii += 8) {
      std::memcpy(&word, Utf8.data() + ascii, 8);
      if (word & 0x8080808080808080u) break;
    }
    while (ascii < Utf8.size() && static_cast<unsigned char>(Utf8[ascii]) < 0x80) ++ascii;
    Out.append(Utf8.data() + i, ascii - i);
    i = ascii;
    if (i == Utf8.size()) break;
    char32_t cp;
    std::size_t n = DecodeUtf8(Utf8, i, cp);
    if (n == 0) return false;
    int byte = UnicodeToCp1252(cp);
    if (byte < 0) {
      Out += '?';
      ++Replaced;
    } else {
      Out += static_cast<char>(byte);
    }
    i += n;
  }
  return true;
}

std::size_t FindInvalidUtf8(std::string_view Text) {
  std::size_t i = 0;
  char32_t cp;
  while (i < Text.size()) {
    std::size_t n = DecodeUtf8(Text, i, cp);
    if (n == 0) return i;
    i += n;
  }
  return Text.size();
}

}  // namespace velto
