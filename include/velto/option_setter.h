// Setting options by name, for programs that take them as text (the command line, recordings).
// A key is "<format>.<field>" without regard to letter case (html.title, pdf.author,
// bmp.pixelformat); the formats and their fields are those of the module's format list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <velto/exceptions.h>
#include <velto/export_filter.h>
#include <velto/recording.h>

namespace velto {

// A bad option name or value; the message says which and what is accepted.
class EOptionError : public Exception {
 public:
  using Exception::Exception;
};

// Sets the module's option Key (what the filters created from now on copy, and VeltoFilters()
// shows) to Value. Text values are taken as they are (in the module's text encoding); yes/no values accept true, false, yes, no,
// on, off, 1 and 0; pixel formats accept the bit counts 1, 4, 8, 15, 16, 24 and 32, device and
// custom; a password may be given as @FILE (the first line of FILE) or env:NAME (the environment
// variable NAME); a set of flags is a comma list of their names, all or none. Raises EOptionError
// for an unknown key or a bad value, and then changes nothing.
void SetOption(std::string_view Key, std::string_view Value);

// Sets option Key of Filter's own options (FilterOptions) to Value, as SetOption sets the module's;
// the key names the filter's format (pdf.title for a PDF filter). Raises EOptionError, changing
// nothing, for a key of another format, or a filter that has no such options.
void SetOption(TExportFilter& Filter, std::string_view Key, std::string_view Value);

// Raises what SetOption would raise for Key and Value, and changes nothing.
void CheckOption(std::string_view Key, std::string_view Value);

// As SetOption and CheckOption, for an option that a recording holds: a password is taken as it
// is written, and one given as @FILE or env:NAME is refused, so that a recording never chooses a
// file or a variable for the export to read.
void SetRecordedOption(std::string_view Key, std::string_view Value);
void CheckRecordedOption(std::string_view Key, std::string_view Value);

// Every option key, in the formats' order, for help texts.
std::vector<std::string> OptionKeys();

// The rules by which a recording's options are read: the keys above, the formats without options,
// and each value checked as SetOption would take it.
TOptionRules RecordingOptionRules();

}  // namespace velto
