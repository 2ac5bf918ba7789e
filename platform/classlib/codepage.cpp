#include "platform/classlib/codepage.h"

#include <array>

namespace velto {

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest of Windows-1252 equals ISO 8859-1.
constexpr std::array<char32_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace

char32_t Cp1252ToUnicode(unsigned char Byte) {
  if (Byte >= 0x80 && Byte <= 0x9F) return High[Byte - 0x80];
  return Byte;
}

int UnicodeToCp1252(char32_t CodePoint) {
  if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF)) return static_cast<int>(CodePoint);
  // The C1 controls have no byte: 0x80 to 0x9F are printable characters in Windows-1252, and the
  // five it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are refused by readers.
  if (CodePoint < 0x100) return -1;
  for (std::size_t i = 0; i < High.size(); ++i)
    if (High[i] == CodePoint) return static_cast<int>(0x80 + i);
  return -1;
}

std::string Cp1252ToUtf8(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (unsigned char c : Text) {
    char32_t u = Cp1252ToUnicode(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace velto
