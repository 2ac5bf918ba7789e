/*
 * Exports several recordings in worker processes, one input each, after checking everything that
 * can be checked up front. Name clashes and bad settings throw EUsage before any folder is made or
 * worker started. The workers then run the task function, while their files, pages and messages
 * come back through the record function, which alone writes the file list to standard output. The
 * ends of the workers are finally folded into one exit status.
 */
#include "cli/batch.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string_view>

#include "cli/export_report.h"
#include "cli/font_warming.h"
#include "cli/messages.h"
#include "cli/progress_line.h"
#include "cli/worker_pool.h"
#include "platform/classlib/text_routines.h"
#include "registry/export_support.h"

namespace velto {

namespace {

namespace fs = std::filesystem;

bool IsNo(std::string_view Value) {
  for (std::string_view no : {"false", "no", "off", "0"})
    if (SameText(Value, no)) return true;
  return false;
}

}  // namespace

int ExportBatch(const std::vector<std::string>& Inputs, const std::string& Output, TRunSettings Plan,
                unsigned Workers, bool Summary) {
  // Maps each stem to the input that had it first. emplace leaves an existing entry alone, so
  // at->second names the earlier input in the message.
  std::map<std::string, std::string> stems;
  for (const std::string& input : Inputs) {
    if (input == "-") throw EUsage("- (standard input) can be an INPUT only when it is the only one");
    auto [at, added] = stems.emplace(StemOf(input), input);
    if (!added)
      throw EUsage("two inputs have the stem \"" + at->first + "\" (" + at->second + " and " + input +
                   "): their files would have the same names");
  }
  // ".usefilename" has 12 characters, and the size must exceed that so that something stands
  // before the dot: "html.usefilename" has 16, and its last 12 are compared.
  for (const TSetting& s : Plan.Settings)
    if (s.Key.size() > 12 && SameText(std::string_view(s.Key).substr(s.Key.size() - 12), ".usefilename") &&
        IsNo(s.Value))
      throw EUsage("--set " + s.Key + "=" + s.Value +
                   ": with several inputs the page files are named after each input's job file, or the pages "
                   "of different inputs would overwrite each other");
  // Pages of different inputs, named RPT0001.HTM or IMG0001.bmp, would overwrite each other.
  Plan.PagesByJobFile = true;
  // The inputs already run side by side in processes, so each export keeps to one thread.
  Plan.Threads = 1;
  // Every name the workers will write is checked here, once, with the page files named as the
  // workers name them.
  Plan.CheckNames = false;
  // Plan is moved from here on; the settings are read through run.Settings() below.
  const TExportRun run(std::move(Plan));
  // With one format each input gets its own file name; an empty Output makes that a bare name in
  // the current directory. With several formats Output is passed on as it is.
  auto outputOf = [&](const std::string& Input) {
    if (run.Settings().Several) return Output;
    return (fs::path(Output) / (StemOf(Input) + "." + LowerExtension(*run.Settings().Formats[0].Class)))
        .string();
  };
  run.NamePagesByJobFile();
  std::vector<TRunInput> inputs;
  for (const std::string& input : Inputs)
    inputs.push_back({.Name = input, .IsFile = true, .Stem = StemOf(input), .Output = outputOf(input)});
  run.CheckNames(inputs);
  TCreatedFolders folders;  // the workers find them; those left empty go at the end
  if (!Output.empty()) folders.Create(Output);
  if (run.Settings().Several)
    for (const TFormat& f : run.Settings().Formats)
      folders.Create(Output.empty() ? fs::path(f.Token) : fs::path(Output) / f.Token);
  WarmFontsOf(Inputs[0]);
  // Empties the buffer before the workers start, so that no process inherits pending text and
  // writes it a second time.
  std::cout << std::flush;
  auto task = [&](std::size_t i) {
    SetWorkerInput(Inputs[i]);
    return StatusOf([&] { return ExportRecording(Inputs[i], outputOf(Inputs[i]), run, false); });
  };
  std::int64_t files = 0, pages = 0;
  auto record = [&](std::size_t, TWorkerRecord Kind, std::string_view Text) {
    if (Kind == TWorkerRecord::wrPages) {
      // n stays 0 when the text is not a number, so such a record adds no pages.
      std::int64_t n = 0;
      std::from_chars(Text.data(), Text.data() + Text.size(), n);
      pages += n;
      return;
    }
    if (Kind == TWorkerRecord::wrMessage) {
      std::cerr << Text << std::flush;
      return;
    }
    ++files;
    std::cout << Text << "\n" << std::flush;
    // The flush above makes a closed output show in the stream's state at once, and the remaining
    // exports are stopped instead of running on unlisted.
    if (std::cout) return;
    StopWorkers(SIGTERM);
    Error(
        "cannot write the list of files to standard output (it was closed): stopped, incomplete files "
        "removed");
    std::_Exit(1);
  };
  std::vector<TWorkerEnd> ends = RunInWorkers(Inputs.size(), Workers, task, record);
  int status = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    // A worker ended by a signal has no exit status of its own and counts as a failed export, 1.
    if (ends[i].Signal != 0) {
      Error(Inputs[i] + ": the export ended abnormally (" + std::string(::strsignal(ends[i].Signal)) +
            "): its incomplete files may be left beside its files as hidden .tmp files");
      status = std::max(status, 1);
    } else {
      // Statuses above 2 count as 2, and the highest wins: 0, 2 and 1 give 2, whatever the order
      // of the inputs.
      status = std::max(status, std::min(ends[i].Status, 2));
    }
  }
  if (Summary) TProgressLine::Summarize(pages, files);
  return status;
}

}  // namespace velto
