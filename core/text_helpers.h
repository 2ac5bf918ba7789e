// String routines shared by the writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velto {

// S with every occurrence of Pattern replaced by Replacement. Occurrences are searched in S itself,
// never in inserted text, so doubling every backslash doubles each exactly once. An empty pattern
// leaves S unchanged.
std::string ReplaceAll(std::string_view S, std::string_view Pattern, std::string_view Replacement);

// The file of page PageNo of a job: the job file's directory (when WithPath), its base name, the
// page number in at least four digits, then its extension. report.htm, page 3 gives report0003.htm.
std::string PageFileName(std::string_view FileName, std::int32_t PageNo, bool WithPath);

// Splits a path: the directory part (up to and including the last separator or drive colon), and
// the extension of the file part (from its last dot, dot included; empty when it has none).
std::string_view ExtractFilePath(std::string_view FileName);
std::string_view ExtractFileExt(std::string_view FileName);

// Case-insensitive comparison of ASCII texts.
bool SameText(std::string_view A, std::string_view B);
// ASCII letters upper-cased.
std::string UpperCase(std::string_view S);

}  // namespace velto
