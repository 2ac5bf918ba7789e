#include "core/text_encoding.h"

#include <algorithm>
#include <cstring>

namespace velto {

namespace {
// Whether the code point NextCodePoint gave for Length bytes is one no format shows: a C1 control,
// or the U+FFFD of a byte that is not UTF-8.
bool Unclean(char32_t CodePoint, std::size_t Length) {
  return (CodePoint >= 0x80 && CodePoint < 0xA0) || (CodePoint == 0xFFFD && Length == 1);
}

// Letters written from right to left: Hebrew, Arabic and the scripts around them, their
// presentation forms, and the historic ones of the supplementary planes.
bool IsRightToLeft(char32_t C) {
  return (C >= 0x0590 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFF) ||
         (C >= 0x10800 && C <= 0x10FFF) || (C >= 0x1E800 && C <= 0x1EFFF);
}
// Characters that take the direction of the letters around them.
bool IsNeutral(char32_t C) {
  return C == ' ' || C == 0xA0 || (C >= '!' && C <= '/' && C != '#' && C != '$' && C != '%' && C != '+') ||
         (C >= ':' && C <= '?') || C == '"' || (C >= 0x2010 && C <= 0x2027);
}

// SplitText but for NULs, which the caller turns into "?" in both forms.
std::size_t SplitTextKeepingNuls(std::string_view Utf8, std::string& Cp1252, std::string& Unicode) {
  Cp1252.clear();
  Unicode.clear();
  const std::size_t ascii = AsciiPrefix(Utf8);
  if (ascii == Utf8.size()) {
    Cp1252.assign(Utf8);
    return 0;
  }
  Cp1252.reserve(Utf8.size());
  Cp1252.assign(Utf8.data(), ascii);
  std::size_t lost = 0;
  bool unclean = false;  // a C1 control or a bad byte, which the Unicode form must not keep
  for (std::size_t i = ascii; i < Utf8.size();) {
    const auto c = static_cast<unsigned char>(Utf8[i]);
    if (c < 0x80) {
      Cp1252 += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t at = i;
    const char32_t cp = NextCodePoint(Utf8, i);
    const int byte = UnicodeToCp1252(cp);
    if (byte >= 0) {
      Cp1252 += static_cast<char>(byte);
      continue;
    }
    Cp1252 += '?';
    if (Unclean(cp, i - at))
      unclean = true;
    else
      ++lost;
  }
  if (lost == 0) return 0;
  if (!unclean) {
    Unicode.assign(Utf8);
    return lost;
  }
  for (std::size_t i = 0; i < Utf8.size();) {
    const std::size_t at = i;
    const char32_t cp = NextCodePoint(Utf8, i);
    if (Unclean(cp, i - at))
      Unicode += '?';
    else
      Unicode.append(Utf8.data() + at, i - at);
  }
  return lost;
}
}  // namespace

bool ReplaceNuls(std::string& Text) {
  bool found = false;
  char* const end = Text.data() + Text.size();
  for (char* p = Text.data();
       (p = static_cast<char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p))));) {
    *p++ = '?';
    found = true;
  }
  return found;
}

std::size_t SplitText(std::string_view Utf8, std::string& Cp1252, std::string& Unicode) {
  std::size_t lost = SplitTextKeepingNuls(Utf8, Cp1252, Unicode);
  if (ReplaceNuls(Cp1252)) ReplaceNuls(Unicode);
  return lost;
}

TSplitText SplitText(std::string_view Text, TTextEncoding E) {
  TSplitText split;
  if (E == TTextEncoding::Windows1252) {
    split.Cp1252.assign(Text);
    ReplaceNuls(split.Cp1252);
    return split;
  }
  split.Lost = SplitText(Text, split.Cp1252, split.Unicode);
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
    const std::size_t at = i;
    const char32_t cp = NextCodePoint(Text, i);
    if (UnicodeToCp1252(cp) < 0 && !Unclean(cp, i - at)) ++lost;
  }
  return lost;
}

std::u32string VisualOrder(std::string_view Line) {
  std::u32string text;
  for (std::size_t i = 0; i < Line.size();) text += NextCodePoint(Line, i);
  for (std::size_t i = 0; i < text.size();) {
    if (!IsRightToLeft(text[i])) {
      ++i;
      continue;
    }
    // The stretch runs to the last right-to-left letter before a character of another direction.
    std::size_t end = i + 1, last = i + 1;
    while (end < text.size() && (IsRightToLeft(text[end]) || IsNeutral(text[end]))) {
      ++end;
      if (IsRightToLeft(text[end - 1])) last = end;
    }
    std::reverse(text.begin() + static_cast<std::ptrdiff_t>(i),
                 text.begin() + static_cast<std::ptrdiff_t>(last));
    i = last;
  }
  return text;
}

std::string VisualOrderUtf8(std::string_view Line) {
  std::string out;
  out.reserve(Line.size());
  for (char32_t c : VisualOrder(Line)) AppendUtf8(out, c);
  return out;
}

}  // namespace velto
