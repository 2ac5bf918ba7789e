// The formats of the command's export: those of -f, or the one of -o FILE's extension, and
// standard output as the one file of an export.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "registry/export_support.h"

namespace velto {

// The formats without a file per page: those that standard output can hold.
std::vector<TFormat> OneFileFormats();

// "a, b or c": the names of Formats, Last before the last one.
std::string Tokens(const std::vector<TFormat>& Formats, std::string_view Last);

// The formats of an export: those of -f, or with one INPUT and -o FILE, the one of FILE's extension.
// With neither -f nor -o the command asks for -f, as it does with several INPUTs (-o is a folder).
std::vector<TFormat> ChooseFormats(const TCommandLine& Line, bool& All);

// Whether the export goes to standard output: with -o -, or a job file that reaches it (-o
// /dev/stdout, a link to /proc/self/fd/1, the file standard output was redirected to), which is
// taken as -o - where standard output can hold the export and refused otherwise, naming it as
// given. A standard output that was closed at the start holds nothing: the command fails.
bool ToStandardOutput(const TCommandLine& Line, const std::vector<TFormat>& Formats);

}  // namespace velto
