// What the command does besides exporting recordings: --list, --check and --demo, and the hidden
// listings of the build and the completion.
#pragma once

#include "cli/command_line.h"

namespace velto {

// --list: the registered filters, their names (for -f), descriptions and extensions.
int ListFilters(const TCommandLine& Line);

// --check: reads the recording as an export would (with Threads), writing nothing, and tells
// what it holds.
int CheckInput(const TCommandLine& Line, unsigned Threads);

// --list-options (hidden, for the completion): each --set key on a line of its own, followed by the
// names of its values (yes no, the pixel formats, a choice's names), separated by spaces.
int ListOptions(const TCommandLine& Line);

// --manual-sections (hidden, for the build): the manual page's sections beyond --help, as help2man
// includes them.
int PrintManualSections(const TCommandLine& Line);

// --demo: exports the built-in sample report to every registered format.
int ExportDemo(const TCommandLine& Line, unsigned Threads, bool Progress);

}  // namespace velto
