// Windows-1252, the engine's 8-bit character set, and UTF-8, the other encoding texts may come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <velto/text_encoding.h>

namespace velto {

// The Unicode code point of a Windows-1252 byte. The five bytes that Windows-1252 leaves undefined
// map to the C1 control of the same value, as Windows does.
char32_t Cp1252ToUnicode(unsigned char Byte);

// The Windows-1252 byte of a code point, or -1 when Windows-1252 does not define it: every C1
// control (U+0080 to U+009F) gives -1, also those of the five undefined bytes.
int UnicodeToCp1252(char32_t CodePoint);

// Converts Windows-1252 text to UTF-8.
std::string Cp1252ToUtf8(std::string_view Text);

// Decodes the UTF-8 sequence at Text[i] into CodePoint and returns its length, or 0 when it is not
// valid UTF-8 (an overlong form, a surrogate, a code point beyond U+10FFFF or a broken sequence).
std::size_t DecodeUtf8(std::string_view Text, std::size_t i, char32_t& CodePoint);

// The code point at Text[i], moving i past it; an invalid byte gives U+FFFD and moves one byte.
inline char32_t NextCodePoint(std::string_view Text, std::size_t& i) {
  const auto c = static_cast<unsigned char>(Text[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  char32_t cp;
  const std::size_t n = DecodeUtf8(Text, i, cp);
  if (n == 0) {
    ++i;
    return 0xFFFD;
  }
  i += n;
  return cp;
}

// Appends the UTF-8 form of CodePoint.
void AppendUtf8(std::string& Out, char32_t CodePoint);

// The length of the leading run of ASCII bytes of Text (Text.size() when it is all ASCII).
std::size_t AsciiPrefix(std::string_view Text);
inline bool IsAscii(std::string_view Text) { return AsciiPrefix(Text) == Text.size(); }

}  // namespace velto
