// What the command does besides exporting recordings: --list, --check and --demo.
#pragma once

#include "cli/command_line.h"

namespace velto {

// --list: the registered filters, their names (for -f), descriptions and extensions.
int ListFilters(const TCommandLine& Line);

// --check: reads the recording as an export would (with Threads), writing nothing, and tells
// what it holds.
int CheckInput(const TCommandLine& Line, unsigned Threads);

// --demo: exports the built-in sample report to every registered format.
int ExportDemo(const TCommandLine& Line, unsigned Threads, bool Progress);

}  // namespace velto
