#include "cli/export_report.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/font_warming.h"
#include "cli/messages.h"
#include "cli/progress_line.h"
#include "cli/standard_output.h"
#include "cli/worker_pool.h"

namespace velto {

TRunSettings CommandRunSettings() {
  TRunSettings settings;
  settings.CheckNames = !InWorker();
  settings.JobFilesProblem = StandardOutputJobFileProblem;
  return settings;
}

int ExportAndReport(const TExportRun& Run, TRecordingSource& Source, const TRunInput& Input, bool Progress) {
  TProgressLine line(Source.TotalPages());
  std::int64_t pages = 0;
  TRunEvents events;
  events.OnFileWritten = ListFile;
  // Where the list of files goes to the same terminal, each name would be written after the progress
  // line's text: the line is cleared first, and drawn again at the next page. (Files are reported on
  // the thread that plays the pages, as the progress is.)
  if (Progress && ::isatty(STDOUT_FILENO))
    events.OnFileWritten = [&line](const std::string& File) {
      line.Clear();
      ListFile(File);
    };
  // The pages are counted for the summary: the command's own, or the one a batch writes.
  events.OnProgress = [&line, &pages, Progress](std::int64_t played, std::int64_t runs) {
    pages = played;
    if (Progress) line.Show(played, runs, FilesListed());
  };
  const std::int64_t filesBefore = FilesListed();
  const TRunOutcome outcome = Run.Export(Source, Input, events);
  line.Clear();
  int status = 0;
  for (const TJobOutcome& job : outcome.Jobs) {
    if (!job.Failure.empty()) {
      Error(NamedAsStandardOutput(job.Failure));
      status = 1;
    }
    for (const std::string& w : job.Warnings) Warning(NamedAsStandardOutput(w));
  }
  std::cout << std::flush;
  if (!std::cout) {
    // The files were written, but the caller cannot learn which.
    Error("cannot write the list of files to standard output");
    status = std::max(status, 1);
  }
  if (!outcome.InputError.empty()) {
    Error(NamedAsStandardOutput(outcome.InputError));
    status = 2;
  }
  // Last, under the messages: what the run came to, for the person at the terminal.
  if (Progress) TProgressLine::Summarize(pages, FilesListed() - filesBefore);
  if (InWorker()) SendToCommand(TWorkerRecord::wrPages, std::to_string(pages));
  return status;
}

int ExportRecording(const std::string& Input, const std::string& Output, const TExportRun& Run,
                    bool Progress) {
  std::optional<TFontWarmer> fonts;
  if (!InWorker()) fonts.emplace();  // a worker's fonts were warmed by the command
  // A document is read and checked whole before its first page (a few seconds for a long one): the
  // terminal says so meanwhile, and is cleared for the progress line or a message.
  if (Progress)
    std::cerr << "\r" << Program << ": reading " << (Input == "-" ? "standard input" : Input) << "\x1b[K"
              << std::flush;
  std::unique_ptr<TRecordingSource> source;
  try {
    source = Run.OpenFile(Input);
  } catch (...) {
    if (Progress) std::cerr << "\r\x1b[K" << std::flush;
    throw;
  }
  if (Progress) std::cerr << "\r\x1b[K" << std::flush;
  if (fonts) fonts->Warm(source->Header());
  return ExportAndReport(Run, *source,
                         {.Name = Input, .IsFile = true, .Stem = StemOf(Input), .Output = Output}, Progress);
}

}  // namespace velto
