/*
 * Orders fonts and brings UTF-8 text into the engine's encoding, either checked and copied
 * unchanged or mapped to one Windows-1252 byte a character. Both ways decode sequence by sequence,
 * and a decoded length of 0 marks malformed text. Converted text is appended, so callers can build
 * up one string over several calls.
 */
#include <velto/recording.h>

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


// On malformed input the Utf8 path leaves Out as it was; the other may already have appended the
// characters before the fault and counted replacements.
bool Utf8ToEngineText(std::string_view Utf8, std::string& Out, std::int64_t& Replaced,
                      TTextEncoding Encoding) {
  if (Encoding == TTextEncoding::Utf8) {
    if (FindInvalidUtf8(Utf8) != Utf8.size()) return false;
    Out.append(Utf8);
    return true;
  }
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
    // "é" (C3 A9) becomes the single byte E9; a character without a code there becomes "?".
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
  std::size_t i = AsciiPrefix(Text);
  char32_t cp;
  while (i < Text.size()) {
    std::size_t n = DecodeUtf8(Text, i, cp);
    if (n == 0) return i;
    i += n;
  }
  return Text.size();
}

}  // namespace velto
