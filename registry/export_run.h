// One export run, as the programs that export by the formats' names (the command and the Python
// module) do it: the formats of a list, the settings over the recording's own options, the jobs and
// the names they will write (checked before anything is written), the folders they write in, the
// jobs played through the driver, and an outcome with the files, the warnings and the failures.
// The programs only present what it gives: messages, exit statuses, exceptions.
//
// The road of one export: TExportRun::Export sets the options (SetOptions), plans a filter for
// each format (PlanJobs), checks the names of the jobs (CheckJobNames), creates and holds their
// folders (TCreatedFolders), plays the recording through them (TDriver::Play), and tells each
// job's failure and warnings (TRunOutcome).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "registry/export_support.h"
#include <velto/driver.h>
#include <velto/exceptions.h>
#include <velto/export_filter.h>
#include <velto/option_setter.h>
#include <velto/recording.h>

namespace velto {

// A run refused as it was asked for, before anything was written: a bad list of formats, or names
// its jobs cannot write. The command reports it as bad usage.
class EExportRefused : public Exception {
 public:
  using Exception::Exception;
};

// A folder of the job files could not be created; nothing was written.
class EExportFolder : public Exception {
 public:
  using Exception::Exception;
};

// An option given to a run, KEY = <format>.<field>, its value in UTF-8.
struct TSetting {
  std::string Key;
  std::string Value;
};

// The items of a comma-separated list of formats, as they are (spaces and empty items kept).
std::vector<std::string> SplitFormatList(std::string_view List);

// The formats named in Names (each a token, or "all", spaces around it ignored), without repeats,
// in the order given; all of them, in registration order, when "all" is among them (All tells).
// Raises EExportRefused for an unknown name, and for an empty one EmptyName + ": expected " + the
// names it takes.
std::vector<TFormat> ParseFormats(const std::vector<std::string>& Names, std::string_view EmptyName,
                                  bool& All);

// The stem of the files of the recording file Input: its name's, or "report" for standard input
// ("-") and a name without one.
std::string StemOf(const std::string& Input);

// Sets the recording's options (Header), then Settings, which win: all as plain text
// (SetPlainOption).
void ApplyOptions(const TRecordingHeader& Header, const std::vector<TSetting>& Settings);

// What every export of a run shares.
struct TRunSettings {
  std::vector<TFormat> Formats;
  bool Several = false;  // a folder for each format
  std::vector<TSetting> Settings;
  unsigned Threads = 1;         // of each job (SetThreads)
  bool PagesByJobFile = false;  // page files named after the job file, whatever the options
  // Whether Export checks the names of its jobs: not where the caller checked them for the run as a
  // whole (a batch), nor where the job file is in a folder of the caller's own.
  bool CheckNames = true;
  // Whether the caller lists the files written one name a line: a name with a line break is then
  // refused.
  bool NamesOneALine = true;
  // What is wrong, for the caller, with the job files of an export (they are given in job order), or
  // empty; Export refuses the run with it (EExportRefused) before the first page is played.
  std::function<std::string(const std::vector<std::string>& JobFiles)> JobFilesProblem;
};

// A recording a run exports, and where its files go.
struct TRunInput {
  std::string Name;    // the INPUT as given ("-": standard input), or what messages call it
  bool IsFile = true;  // Name is a file (or "-") that no job may write over
  std::string Stem;    // of the job files
  std::string Output;  // one format: the job file (empty: <Stem>.<ext> here); several: their folder
};

// One job of an export: its format, its job file and its filter (nothing written yet).
struct TPlannedJob {
  TFormat Format;
  std::string FileName;
  std::unique_ptr<TExportFilter> Filter;
};

// What came of one job.
struct TJobOutcome {
  std::string_view Token;
  std::string FileName;
  bool Finished = false;
  std::string Failure;                // "pdf: ..." when the job failed
  std::vector<std::string> Warnings;  // "FILE: ...", in the order they arose, when it finished
};

// What came of an export.
struct TRunOutcome {
  std::vector<std::string> Files;  // the files completed, in that order, where no OnFileWritten took them
  std::vector<TJobOutcome> Jobs;   // in the order of the formats
  std::string InputError;          // the recording was bad: the export stopped there
  bool Failed() const;             // a job failed
  // The failures of the jobs, one a line.
  std::string Failures() const;
};

// What a caller is told while an export runs.
struct TRunEvents {
  std::function<void(const std::string&)> OnFileWritten;  // each file as it is complete
  TDriver::TProgress OnProgress;                          // after each page
};

class TExportRun {
 public:
  explicit TExportRun(TRunSettings Settings) : Run(std::move(Settings)) {}
  const TRunSettings& Settings() const { return Run; }
  // The rules a recording's options are read by (for opening it); they outlive its source.
  const TOptionRules& Rules() const { return OptionRules; }

  // The recording file Input ("-": standard input), opened for an export: a file is read on a
  // thread of its own while the pages are exported; standard input is read as the export goes (its
  // writer may never finish once every job has failed).
  std::unique_ptr<TRecordingSource> OpenFile(const std::string& Input) const;

  // Sets Header's options and the settings, then, with PagesByJobFile, names the page files after
  // the job file (NamePagesByJobFile).
  void SetOptions(const TRecordingHeader& Header) const;
  // Sets <format>.usefilename for each format that has it.
  void NamePagesByJobFile() const;

  // The jobs of Input: with one format, Output itself (or <stem>.<ext> here); with several,
  // <Output or here>/<format>/<stem>.<ext>. Their filters are made with the options as they are.
  std::vector<TPlannedJob> PlanJobs(const TRunInput& Input) const;
  // Checks the names that the jobs of Inputs would write together (CheckJobNames), with the options
  // as they are.
  void CheckNames(const std::vector<TRunInput>& Inputs) const;

  // Exports Source, the recording Input: sets the options, plans the jobs, checks their names
  // (CheckNames), creates their missing folders and holds them while it writes there (raising
  // EExportFolder), and plays the recording through them. A bad recording stops it and is told in
  // the outcome, after what the jobs had come to; any other exception from the source or from
  // Events leaves from here, the jobs unfinished.
  TRunOutcome Export(TRecordingSource& Source, const TRunInput& Input, const TRunEvents& Events) const;

 private:
  TRunSettings Run;
  TOptionRules OptionRules = RecordingOptionRules();
};

}  // namespace velto
