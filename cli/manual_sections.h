// What the manual page says beyond --help: examples, the recording format in brief, every option
// of --set with its values and default, and the exit statuses. The options come from the formats'
// descriptors, so the page lists every option the built command takes, with the defaults it has.
#pragma once

#include <string>

namespace velto {

// The sections as help2man reads them from an include file: "[SECTION]" lines, each followed by
// its roff text.
std::string ManualSections();

}  // namespace velto
