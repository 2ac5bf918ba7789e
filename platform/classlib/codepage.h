// Windows-1252, the engine's 8-bit character set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

// The Unicode code point of a Windows-1252 byte. The five bytes that Windows-1252 leaves undefined
// map to the C1 control of the same value, as Windows does.
char32_t Cp1252ToUnicode(unsigned char Byte);

// The Windows-1252 byte of a code point, or -1 when Windows-1252 does not define it: every C1
// control (U+0080 to U+009F) gives -1, also those of the five undefined bytes.
int UnicodeToCp1252(char32_t CodePoint);

// Converts Windows-1252 text to UTF-8.
std::string Cp1252ToUtf8(std::string_view Text);

}  // namespace velto
