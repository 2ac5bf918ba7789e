// One export of the command: a run of the registry (TExportRun), its files listed as each is
// complete, its failures and warnings told, and its exit status.
#pragma once

#include <string>

#include "registry/export_run.h"

namespace velto {

// What every run of the command shares: the file list has one name a line, a job file that
// reaches standard output is refused, and a batch's names were checked before its workers started.
// Every value the command reads (a recording's, --set's) is plain text: the run sets them so.
TRunSettings CommandRunSettings();

// Exports Source, the recording Input, through Run, lists the files written as each is complete
// and reports failures and warnings, with a progress line where Progress. Returns the exit status:
// 2 for a bad recording, else 1 when a job failed.
int ExportAndReport(const TExportRun& Run, TRecordingSource& Source, const TRunInput& Input, bool Progress);

// Exports the recording file Input ("-": standard input) as ExportAndReport does, warming the
// fonts beside reading it (a worker's were warmed by the command). Output: with one format the job
// file (empty: <stem>.<ext> here), with several the folder of the formats' folders.
int ExportRecording(const std::string& Input, const std::string& Output, const TExportRun& Run,
                    bool Progress);

}  // namespace velto
