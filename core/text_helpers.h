// String routines shared by the writers: replacing a pattern and naming page files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/classlib/text_routines.h"

namespace velto {

// S with every occurrence of Pattern replaced by Replacement. Occurrences are searched in S itself,
// never in inserted text, so doubling every backslash doubles each exactly once. An empty pattern
// leaves S unchanged.
std::string ReplaceAll(std::string_view S, std::string_view Pattern, std::string_view Replacement);

// The file of page PageNo of a job: the job file's directory (when WithPath), its base name, the
// page number in at least four digits, then its extension. report.htm, page 3 gives report0003.htm.
std::string PageFileName(std::string_view FileName, std::int32_t PageNo, bool WithPath);

}  // namespace velto
