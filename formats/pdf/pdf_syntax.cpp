#include "formats/pdf/pdf_syntax.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/classlib/codepage.h"
#include "platform/classlib/number_format.h"
#include <velto/exceptions.h>

namespace velto {

void AppendRef(std::string& Out, std::int32_t ObjNo) {
  AppendInt(Out, ObjNo);
  Out += " 0 R";
}

std::string RefLine(std::string_view Head, std::int32_t ObjNo, std::string_view Tail) {
  std::string s(Head);
  AppendRef(s, ObjNo);
  s += Tail;
  return s;
}

void AppendHundredths(std::string& Out, double Points) {
  const std::int64_t hundredths = std::llround(Points * 100);
  const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  if (hundredths < 0) Out += '-';
  AppendInt(Out, magnitude / 100);
  Out += '.';
  AppendZeroPadded(Out, magnitude % 100, 2);
}

void AppendHex4(std::string& Out, std::uint32_t V) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) Out += hex[(V >> shift) & 0xF];
}

void AppendUtf16Hex(std::string& Out, std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t c = NextCodePoint(Text, i);
    if (c > 0xFFFF) {
      AppendHex4(Out, 0xD800 + ((c - 0x10000) >> 10));
      AppendHex4(Out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendHex4(Out, c);
    }
  }
}

char* PutColor(char* Out, TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t c = static_cast<std::int32_t>((rgb >> shift) & 0xFF);
    // c / 255 in thousandths, rounded; no value of c falls on a half.
    const std::int32_t thousandths = (c * 1000 + 127) / 255;
    if (shift) *Out++ = ' ';
    *Out++ = static_cast<char>('0' + thousandths / 1000);
    *Out++ = '.';
    *Out++ = static_cast<char>('0' + thousandths / 100 % 10);
    *Out++ = static_cast<char>('0' + thousandths / 10 % 10);
    *Out++ = static_cast<char>('0' + thousandths % 10);
  }
  return Out;
}

std::string ColorToPDF(TColor Color) {
  char operands[ColorChars];
  return std::string(operands, PutColor(operands, Color));
}

void AppendLiteralString(std::string& Out, std::string_view Text, TLineBreak Breaks) {
  static constexpr auto special = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\\()\r\n")) t[c] = true;
    return t;
  }();
  const bool show = Breaks == TLineBreak::ShowNextLine;
  // Each byte is replaced on its own, so nothing a replacement inserts is escaped again: the
  // parentheses of ") Tj T* (" stay as they are. The bytes up to the next special one go in one
  // append, found by a loop of their own that keeps nothing else live: a run's text passes here.
  const std::size_t size = Text.size();
  for (std::size_t plain = 0;;) {  // start of the bytes not yet appended
    std::size_t i = plain;
    while (i < size && !special[static_cast<unsigned char>(Text[i])]) ++i;
    Out.append(Text.data() + plain, i - plain);
    if (i == size) return;
    const char c = Text[i];
    if (c == '\r')
      Out += show ? ") Tj T* (" : "\\r";
    else if (c == '\n')
      // The LF of a CR LF belongs to the break the CR made.
      Out += !show ? "\\n" : i > 0 && Text[i - 1] == '\r' ? "" : ") Tj T* (";
    else
      (Out += '\\') += c;
    plain = i + 1;
  }
}

void AppendInfoString(std::string& Out, std::string_view Text) {
  if (std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Out += '(';
    AppendLiteralString(Out, Text, TLineBreak::Escape);
    Out += ')';
    return;
  }
  // Every character of Windows-1252 is one UTF-16 code unit.
  Out.reserve(Out.size() + 6 + 4 * Text.size());
  Out += "<FEFF";
  for (char c : Text) AppendHex4(Out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  Out += '>';
}

void AppendUnicodeInfoString(std::string& Out, std::string_view Text) {
  Out += "<FEFF";
  AppendUtf16Hex(Out, Text);
  Out += '>';
}

std::string CrossRefLine(std::int64_t Offset, std::string_view FileName) {
  if (Offset < 0 || Offset > MaxXRefOffset)
    throw ERangeError("PDF file too large for its cross-reference table (byte offset " + IntToStr(Offset) +
                      " needs more than ten digits): " + std::string(FileName));
  std::string s;
  AppendZeroPadded(s, Offset, 10);
  s += " 00000 n";
  return s;
}

}  // namespace velto
