// The encoding of the texts a host program hands the library: run texts, font names and option
// values. UTF-8, as a C++ program's literals are, unless the host switches to Windows-1252, the
// engine's own encoding, which its own callers use.
#pragma once

#include <cstdint>

namespace velto {

// How a host program's texts (run texts, font names and option values) are encoded.
enum class TTextEncoding : std::uint8_t { Windows1252, Utf8 };

// Sets the encoding of the texts of the jobs started from now on (every format, every thread).
void SetTextEncoding(TTextEncoding Encoding);
TTextEncoding TextEncoding();

}  // namespace velto
