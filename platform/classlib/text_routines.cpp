/*
 * The path functions return views into the caller's text, valid only as long as that text, while
 * UpperCase returns its own copy.
 */
#include "platform/classlib/text_routines.h"

#include <algorithm>

namespace velto {

std::string_view ExtractFilePath(std::string_view FileName) {
  std::size_t slash = FileName.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : FileName.substr(0, slash + 1);
}

std::string_view ExtractFileExt(std::string_view FileName) {
  // The directory is cut off first so that a dot in a folder name does not count: "a.b/c" has no
  // extension, "x/r.tar.gz" gives ".gz".
  std::string_view name = FileName.substr(ExtractFilePath(FileName).size());
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool SameText(std::string_view A, std::string_view B) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string UpperCase(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

}  // namespace velto
