// Several recordings of one command, exported side by side in worker processes.
#pragma once

#include <string>
#include <vector>

#include "registry/export_run.h"

namespace velto {

// Several recordings, exported side by side in worker processes, at most Workers at a time. The
// command checks the whole command line and creates the folders before any worker starts; each
// worker exports one input and reports its files and messages here, where they are written in
// whole lines as they come. With Summary, one line on standard error ends the batch: the files
// written, the pages and the seconds. Exit status: 2 when an input was bad, else 1 when an export
// failed.
int ExportBatch(const std::vector<std::string>& Inputs, const std::string& Output, TRunSettings Plan,
                unsigned Workers, bool Summary);

}  // namespace velto
