// The syntax of a PDF file as plain text: references, numbers, colours, strings and the entries of
// the cross-reference table. Each is a free function of plain values, so that a test checks its
// bytes without writing a file; the object writer and the page content build their lines from
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <velto/graphics.h>

namespace velto {

// A reference to object ObjNo: "ObjNo 0 R".
void AppendRef(std::string& Out, std::int32_t ObjNo);
// A line of a dictionary that names an object: Head, the reference, Tail ("/Parent ", 4,
// " " gives "/Parent 4 0 R ").
std::string RefLine(std::string_view Head, std::int32_t ObjNo, std::string_view Tail = {});
// A length in points with two decimals and a point, rounded: the rules' offsets and thickness,
// which are fractions of the font size.
void AppendHundredths(std::string& Out, double Points);
// Four hexadecimal digits (capitals) of the low 16 bits of V: a CID, a UTF-16 code unit.
void AppendHex4(std::string& Out, std::uint32_t V);
// UTF-8 Text as hexadecimal UTF-16BE, a surrogate pair for a character beyond U+FFFF.
void AppendUtf16Hex(std::string& Out, std::string_view Text);

// The operands of "rg" or "RG" for a colour, as ColorToPDF gives them: at most ColorChars bytes.
inline constexpr std::size_t ColorChars = 3 * 5 + 2;
// Puts the operands of Color at Out, which has room for ColorChars bytes; returns their end.
char* PutColor(char* Out, TColor Color);
// The operands of "rg" for a colour (system colours resolved): red, green, blue, each c / 255 with
// three decimals, rounded, and a point whatever the locale. 128 gives 0.502.
std::string ColorToPDF(TColor Color);

// How a literal string shows the line breaks of its text.
enum class TLineBreak {
  // A line break ends the string, shows it and moves to the next line (") Tj T* ("): a CR, an LF
  // or a CR LF, which is one break. Text runs.
  ShowNextLine,
  // CR and LF kept as the escapes \r and \n, so they cannot end the string. Information texts.
  Escape,
};
// Appends Text as the inside of a literal string: "\", "(" and ")" escaped with a backslash, CR
// and LF by Breaks; every other byte as it is.
void AppendLiteralString(std::string& Out, std::string_view Text, TLineBreak Breaks);
// Appends Text (Windows-1252) as a string of the document information: a text of ASCII only as
// a literal string ("(" and ")" around the escaped text, TLineBreak::Escape), any other as a
// hexadecimal string of its UTF-16BE with the byte-order mark (<FEFF...>), which readers show
// as the characters, where the bytes of a literal string would be read as PDFDocEncoding.
void AppendInfoString(std::string& Out, std::string_view Text);
// Appends UTF-8 Text as a hexadecimal string of its UTF-16BE with the byte-order mark: an
// information text beyond Windows-1252.
void AppendUnicodeInfoString(std::string& Out, std::string_view Text);

// The largest offset a cross-reference entry holds: ten digits.
inline constexpr std::int64_t MaxXRefOffset = 9'999'999'999;
// An in-use entry of the cross-reference table: the ten-digit offset and " 00000 n" (18 bytes).
// Raises ERangeError naming FileName when the offset does not fit ten digits.
std::string CrossRefLine(std::int64_t Offset, std::string_view FileName);

}  // namespace velto
