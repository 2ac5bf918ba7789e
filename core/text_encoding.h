// The texts a host program hands the module (run texts, font names and option values), in the
// encoding it has chosen (<velto/text_encoding.h>), as the writers need them.
//
// Inside the module a run's text is kept in Windows-1252 (TReportItem::Text), with its UTF-8 form
// beside it when it holds characters beyond Windows-1252 (TReportItem::Unicode); font names are
// kept in UTF-8, the form fontconfig reads. A report whose texts all fit in Windows-1252 therefore
// gives the same files in both encodings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/classlib/codepage.h"
#include <velto/text_encoding.h>

namespace velto {

// A host's text split as a format that holds Windows-1252 needs it: the Windows-1252 form, each
// character beyond it written as "?", and, when there were such characters (Lost of them), the
// UTF-8 form; Unicode is empty when Cp1252 says it all. A C1 control (U+0080 to U+009F) and a NUL,
// which no format shows (and a NUL would end the text for every C library down the line), and a
// byte that is not UTF-8 are "?" in both forms and do not count as lost. In Windows-1252 the text
// is taken as it is, but for its NULs, which are "?" there too.
struct TSplitText {
  std::string Cp1252;
  std::string Unicode;
  std::size_t Lost = 0;
};
TSplitText SplitText(std::string_view Text, TTextEncoding Encoding);

// The same into a run's two texts, which are cleared first; returns Lost.
std::size_t SplitText(std::string_view Utf8, std::string& Cp1252, std::string& Unicode);

// Writes every NUL of Text as "?", as SplitText does; returns whether there was one.
bool ReplaceNuls(std::string& Text);

// How many characters of UTF-8 Text Windows-1252 cannot hold, counted as SplitText counts Lost
// (neither a C1 control nor a byte that is not UTF-8 counts).
std::size_t CountBeyondCp1252(std::string_view Text);

// Walks UTF-8 Text as a format that holds Windows-1252 writes it: Piece(std::string_view)
// receives each stretch of it in Windows-1252 (a C1 control, which no format shows, as "?"), and
// Beyond(char32_t) each character beyond Windows-1252 between them, in order.
template <class TPiece, class TBeyond>
void ForEachCp1252Piece(std::string_view Text, TPiece&& Piece, TBeyond&& Beyond) {
  std::string piece;
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t ascii = i + AsciiPrefix(Text.substr(i));
    piece.append(Text.data() + i, ascii - i);
    i = ascii;
    if (i == Text.size()) break;
    const char32_t cp = NextCodePoint(Text, i);
    if (const int byte = UnicodeToCp1252(cp); byte >= 0 || (cp >= 0x80 && cp < 0xA0)) {
      piece += byte >= 0 ? static_cast<char>(byte) : '?';
      continue;
    }
    Piece(std::string_view(piece));
    piece.clear();
    Beyond(cp);
  }
  Piece(std::string_view(piece));
}

// The characters of a line of UTF-8 text in the order they are drawn from left to right: each
// stretch of right-to-left letters (Hebrew, Arabic), with the spaces and punctuation between them,
// reversed; everything else in its order. Not the full bidirectional algorithm: numbers inside a
// right-to-left stretch end it, and brackets are not mirrored. VisualOrderUtf8 gives it as UTF-8.
std::u32string VisualOrder(std::string_view Line);
std::string VisualOrderUtf8(std::string_view Line);

}  // namespace velto
