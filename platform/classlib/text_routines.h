// The class library's text routines: comparison without letter case, upper case, and the parts of
// a file name.
#pragma once

#include <string>
#include <string_view>

namespace velto {

// Splits a path: the directory part (up to and including the last separator or drive colon), and
// the extension of the file part (from its last dot, dot included; empty when it has none).
std::string_view ExtractFilePath(std::string_view FileName);
std::string_view ExtractFileExt(std::string_view FileName);

// Case-insensitive comparison of ASCII texts.
bool SameText(std::string_view A, std::string_view B);
// ASCII letters upper-cased.
std::string UpperCase(std::string_view S);

}  // namespace velto
