/*
 * Builds new strings from views of the caller's text; neither routine changes its input.
 */
#include "core/text_helpers.h"

#include <algorithm>

#include "platform/classlib/number_format.h"

namespace velto {

std::string ReplaceAll(std::string_view S, std::string_view Pattern, std::string_view Replacement) {
  // Without this return the loop would never end: an empty pattern is found again at the position
  // where the last search stopped.
  if (Pattern.empty()) return std::string(S);
  std::size_t pos = S.find(Pattern);
  if (pos == std::string_view::npos) return std::string(S);
  std::string out;
  out.reserve(S.size() + (Replacement.size() > Pattern.size() ? 16 : 0));
  std::size_t from = 0;
  while (pos != std::string_view::npos) {
    out.append(S.substr(from, pos - from));
    out.append(Replacement);
    // Searching resumes behind the whole match, so matches never overlap: "aaa" with "aa" replaced
    // by "b" gives "ba".
    from = pos + Pattern.size();
    pos = S.find(Pattern, from);
  }
  out.append(S.substr(from));
  return out;
}

std::string PageFileName(std::string_view FileName, std::int32_t PageNo, bool WithPath) {
  std::string_view dir = ExtractFilePath(FileName);
  std::string_view name = FileName.substr(dir.size());
  std::string_view ext = ExtractFileExt(FileName);
  std::string out;
  if (WithPath) out.append(dir);
  out.append(name.substr(0, name.size() - ext.size()));
  AppendZeroPadded(out, PageNo, 4);
  out.append(ext);
  return out;
}

}  // namespace velto
