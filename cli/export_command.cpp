#include "cli/export_command.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/command_modes.h"
#include "cli/export_report.h"
#include "cli/format_choice.h"
#include "cli/messages.h"
#include "cli/progress_line.h"
#include "cli/standard_output.h"
#include "cli/stop_signals.h"
#include "core/text_encoding.h"
#include "registry/export_run.h"
#include "registry/export_support.h"
#include <velto/recording_reader.h>

namespace velto {

namespace {

namespace fs = std::filesystem;

// Reports the first INPUT that does not exist or cannot be read, as its export would.
void CheckInputsExist(const std::vector<std::string>& Inputs) {
  for (const std::string& input : Inputs) {
    if (input == "-") continue;
    std::error_code ec;
    const fs::file_type type = fs::status(input, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::directory ||
        ::access(input.c_str(), R_OK) != 0)
      OpenRecording(input, nullptr, TTextEncoding::Utf8);  // raises the reader's message for it
  }
}

// -o -: the export goes to a file of a temporary folder, which is copied to standard output only
// when the export succeeded, and then removed; the file list is not written.
int ExportToStandardOutput(const std::string& Input, TRunSettings Plan, bool Progress) {
  StopListingFiles();
  TStandardOutputJob job(StemOf(Input) + "." + LowerExtension(*Plan.Formats[0].Class));
  Plan.CheckNames = false;  // the job file is in a folder of its own
  const int status = ExportRecording(Input, job.FileName(), TExportRun(std::move(Plan)), Progress);
  if (status != 0) return status;
  return CopyToStandardOutput(job.FileName());
}

int Run(const TCommandLine& Line) {
  const bool progress = !Line.Quiet && ::isatty(STDERR_FILENO);
  const unsigned jobs = ParseJobs(Line.Jobs, Line.JobsGiven);
  if (Line.ListOptions) return ListOptions(Line);
  if (Line.ManualSections) return PrintManualSections(Line);
  if (Line.List) return ListFilters(Line);
  if (Line.Check) return CheckInput(Line, jobs);
  if (Line.Demo) return ExportDemo(Line, jobs, progress);
  if (Line.Inputs.empty())
    throw EUsage("no INPUT: name a recording (.json or .jsonl), or - for standard input");
  TRunSettings plan = CommandRunSettings();
  bool toStandardOutput = false;
  try {
    bool all = false;
    plan.Formats = ChooseFormats(Line, all);
    plan.Several = all || plan.Formats.size() > 1;
    toStandardOutput = ToStandardOutput(Line, plan.Formats);
  } catch (const EExportRefused&) {
    CheckInputsExist(Line.Inputs);  // a missing input is the first thing to fix
    throw;
  }
  plan.Settings = ParseSettings(Line.Sets);
  plan.Threads = jobs;
  if (Line.Inputs.size() > 1) return ExportBatch(Line.Inputs, Line.Output, std::move(plan), jobs, progress);
  if (toStandardOutput) return ExportToStandardOutput(Line.Inputs[0], std::move(plan), progress);
  if (plan.Formats.size() == 1 && !plan.Several)
    if (std::string problem = SilentPictureJobFileProblem(std::string(plan.Formats[0].Token), Line.Output);
        !problem.empty())
      throw EUsage(problem);
  return ExportRecording(Line.Inputs[0], Line.Output, TExportRun(std::move(plan)), progress);
}

}  // namespace

int RunVeltoExport(int argc, char** argv) {
  CommandStart();  // the summary's seconds count from here
  OpenMissingStandardStreams();
  // Recordings are UTF-8: their texts, font names and option values go to the writers as they are.
  SetTextEncoding(TTextEncoding::Utf8);
  StopOnSignals();
  TCommandLine line;
  if (const int status = ParseCommandLine(argc, argv, line); status >= 0) return status;
  return StatusOf([&] { return Run(line); });
}

}  // namespace velto
