/*
 * Converts text between Windows-1252 bytes, Unicode code points and UTF-8, and holds the text
 * encoding setting shared by the whole process. One table serves both directions for bytes 0x80 to
 * 0x9F; Cp1252ToUtf8 chains the table lookup with AppendUtf8. Failure is told by the return value,
 * -1 or 0, never by an exception of its own.
 */
#include "platform/classlib/codepage.h"

#include <array>
#include <atomic>
#include <cstring>

namespace velto {

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest of Windows-1252 equals ISO 8859-1.
constexpr std::array<char32_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
std::atomic<TTextEncoding> Encoding{TTextEncoding::Utf8};
}  // namespace

// Relaxed order makes the value itself free of races but publishes no other data written before
// it.
void SetTextEncoding(TTextEncoding E) { Encoding.store(E, std::memory_order_relaxed); }
TTextEncoding TextEncoding() { return Encoding.load(std::memory_order_relaxed); }

char32_t Cp1252ToUnicode(unsigned char Byte) {
  if (Byte >= 0x80 && Byte <= 0x9F) return High[Byte - 0x80];
  return Byte;
}

int UnicodeToCp1252(char32_t CodePoint) {
  if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF)) return static_cast<int>(CodePoint);
  // The C1 controls have no byte: 0x80 to 0x9F are printable characters in Windows-1252, and the
  // five it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are refused by readers.
  if (CodePoint < 0x100) return -1;
  // The index gives the byte: 0x20AC is found at 0 and returns 0x80.
  for (std::size_t i = 0; i < High.size(); ++i)
    if (High[i] == CodePoint) return static_cast<int>(0x80 + i);
  return -1;
}

std::string Cp1252ToUtf8(std::string_view Text) {
  std::string out;
  // A lower bound: a byte from 0x80 up becomes two or three.
  out.reserve(Text.size());
  for (unsigned char c : Text) AppendUtf8(out, Cp1252ToUnicode(c));
  return out;
}

// Returns the length of the sequence at i, or 0 if it is malformed; CodePoint may then hold a
// partial value. i must lie within Text.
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
  // Subtracting avoids the overflow that i + length could have.
  if (Text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char d = byte(i + k);
    if ((d & 0xC0) != 0x80) return 0;
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    CodePoint = (CodePoint << 6) | (d & 0x3F);
  }
  // min refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (CodePoint < min || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) return 0;
  return length;
}

// Expects a valid code point, as surrogates are not filtered here. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& Out, char32_t u) {
  if (u < 0x80) {
    Out += static_cast<char>(u);
  } else if (u < 0x800) {
    Out += static_cast<char>(0xC0 | (u >> 6));
    Out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    Out += static_cast<char>(0xE0 | (u >> 12));
    Out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (u >> 18));
    Out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::size_t AsciiPrefix(std::string_view Text) {
  // Eight bytes are tested at a time: texts are mostly ASCII.
  std::size_t i = 0;
  for (std::uint64_t word; i + 8 <= Text.size(); i += 8) {
    // memcpy allows an unaligned start. The mask tests the top bit of each byte, so byte order is
    // irrelevant; the loop after this one finds the exact position.
    std::memcpy(&word, Text.data() + i, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (i < Text.size() && static_cast<unsigned char>(Text[i]) < 0x80) ++i;
  return i;
}

}  // namespace velto
