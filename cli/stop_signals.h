// Stopping the command on a signal.
#pragma once

namespace velto {

// SIGINT and SIGTERM stop the run at once: the incomplete files (the temporary files of the files
// being written) are removed, and the run exits with 128 + the signal's number; what was complete
// has been listed already. SIGPIPE is ignored, so that a closed pipe is a failed write: on standard
// output ListFile reports it, on an output file the job fails with its file named.
//
// In a batch the command stops its workers the same way, and they remove their own incomplete
// files; only the command tells.
void StopOnSignals();

}  // namespace velto
