#include "core/text_encoding.h"

#include <atomic>

namespace velto {

namespace {
std::atomic<TTextEncoding> Encoding{TTextEncoding::Windows1252};
}

void SetTextEncoding(TTextEncoding E) { Encoding.store(E, std::memory_order_relaxed); }
TTextEncoding TextEncoding() { return Encoding.load(std::memory_order_relaxed); }

TSplitText SplitText(std::string_view Text, TTextEncoding E) {
  TSplitText split;
  if (E == TTextEncoding::Windows1252 || IsAscii(Text)) {
    split.Cp1252.assign(Text);
    return split;
  }
  split.Lost = Utf8ToCp1252(Text, split.Cp1252);
  if (split.Lost > 0) split.Unicode.assign(Text);
  return split;
}

std::size_t CountBeyondCp1252(std::string_view Text) {
  std::size_t lost = 0;
  for (std::size_t i = AsciiPrefix(Text); i < Text.size();) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (UnicodeToCp1252(NextCodePoint(Text, i)) < 0) ++lost;
  }
  return lost;
}

}  // namespace velto
