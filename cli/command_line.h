// The command line of velto-export: its options (CLI11), the help and version texts, and the
// values that need reading (-j, --set).
#pragma once

#include <string>
#include <vector>

#include "registry/export_run.h"

namespace velto {

// The command line as given.
struct TCommandLine {
  std::vector<std::string> Inputs;
  std::string Jobs;  // -j as given
  bool JobsGiven = false;
  std::string Formats;
  std::string Output;
  std::vector<std::string> Sets;
  bool List = false;
  bool Demo = false;
  std::string DemoDir;
  bool Quiet = false;
  bool Check = false;
  bool ListOptions = false;     // hidden: the --set keys and their values, for the completion
  bool ManualSections = false;  // hidden: the manual page's sections beyond --help, for help2man
};

// Reads argv into Line. Returns -1 to go on, or the exit status of a command line that is done
// (--help and --version, printed; a bad one, told).
int ParseCommandLine(int argc, char** argv, TCommandLine& Line);

// -j N: the threads of one export, or the exports side by side in a batch; without -j, the
// processors the command may run on.
unsigned ParseJobs(const std::string& Jobs, bool Given);

// The options of --set, each KEY=VALUE with a value in UTF-8 that the option takes; raises EUsage.
std::vector<TSetting> ParseSettings(const std::vector<std::string>& Sets);

}  // namespace velto
