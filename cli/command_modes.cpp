/*
 * Carries out the command's modes other than exporting named recordings: the listings, a read of
 * one recording that writes no files, and an export of the built-in sample. Each entry point
 * refuses unsuitable options with EUsage before it prints or exports. The listings and the check
 * then write to std::cout and ask StandardOutputComplete last, so that a failed write ends in
 * status 1. The sample goes through a TExportRun to ExportAndReport, whose status is returned.
 */
#include "cli/command_modes.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/export_report.h"
#include "cli/manual_sections.h"
#include "cli/messages.h"
#include "cli/sample_report.h"
#include "core/text_encoding.h"
#include "registry/export_run.h"
#include "registry/export_support.h"
#include <velto/filter_library.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>

namespace velto {

namespace {

// The registered filters: the name -f takes, the description, and the extension of the files.
void PrintFilters() {
  std::vector<std::vector<std::string>> rows;
  for (const TExportFilterClass* c : ExportFilterLibrary.Filters())
    rows.push_back({std::string(TokenOf(*c)), std::string(c->Description), "." + LowerExtension(*c)});
  // One width for each of the three cells of a row: a fourth cell needs a fourth width, as the
  // loops index widths by the cell. Widths count bytes.
  std::vector<std::size_t> widths(3, 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // The last cell gets no padding, so lines carry no trailing blanks. With a widest name of 4
      // bytes, a 3-byte name is followed by 4 - 3 + 2 = 3 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    std::cout << line << "\n";
  }
}

// N and the word, plural unless N is 1.
std::string Counted(std::int64_t N, const std::string& One, const std::string& Many) {
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

// Reads the whole recording as an export would, writing nothing, and tells what it holds: its
// pages and runs, and, when it draws more than texts, how many of each kind.
int CheckRecording(const std::string& Input, unsigned Threads) {
  // Declared before source, which is opened with its address, so that the rules are destroyed
  // after the reader.
  const TOptionRules rules = RecordingOptionRules();
  auto source = OpenRecording(Input, &rules, TTextEncoding::Utf8, Threads);
  TRecordingPage page;
  std::int64_t pages = 0, textPages = 0, runs = 0;
  std::int64_t kinds[5] = {}, links = 0;  // by TRecordingItemKind
  // The result is printed only after the last page: an exception from the reader leaves with
  // nothing printed.
  while (source->NextPage(page)) {
    ++pages;
    runs += static_cast<std::int64_t>(page.Runs.size());
    bool draws = false;  // outline entries alone make no page
    for (const TRecordingRun& run : page.Runs) {
      // kinds needs a slot for each enumerator, and the printing below relies on their order: 0
      // text, 1 line, 2 box, 3 picture, 4 outline entry.
      ++kinds[static_cast<std::size_t>(run.Kind)];
      draws = draws || run.Kind != TRecordingItemKind::Outline;
    }
    if (draws) ++textPages;
    links += static_cast<std::int64_t>(page.Links.size());
  }
  std::cout << (Input == "-" ? "standard input" : Input) << ": " << pages << (pages == 1 ? " page" : " pages")
            << " (" << textPages << " with text), " << runs << (runs == 1 ? " run" : " runs");
  // The breakdown is left out when every run is a text and there are no links. With 10 runs, 8 of
  // them texts and 2 lines, it adds "8 texts (0 with links), 2 lines, 0 boxes, 0 pictures".
  if (links > 0 || kinds[0] != runs)
    std::cout << ": " << Counted(kinds[0], "text", "texts") << " (" << links << " with "
              << (links == 1 ? "a link" : "links") << "), " << Counted(kinds[1], "line", "lines") << ", "
              << Counted(kinds[2], "box", "boxes") << ", " << Counted(kinds[3], "picture", "pictures");
  // An outline entry makes kinds[0] differ from runs, so this part always continues the breakdown
  // above.
  if (kinds[4] > 0) std::cout << ", " << Counted(kinds[4], "outline entry", "outline entries");
  std::cout << "\n" << std::flush;
  return 0;
}

}  // namespace

int ListFilters(const TCommandLine& Line) {
  if (!Line.Inputs.empty() || Line.Demo || !Line.Formats.empty() || !Line.Output.empty() ||
      !Line.Sets.empty())
    throw EUsage("--list takes no other option and no INPUT");
  PrintFilters();
  // Asked after the last row: a full disk would otherwise leave a cut list and status 0.
  if (!StandardOutputComplete()) {
    Error("cannot write the list of filters to standard output");
    return 1;
  }
  return 0;
}

namespace {
// The hidden listings are read by programs: with anything else on the command line, they are
// bad usage rather than ignoring it.
void CheckAlone(const TCommandLine& Line, std::string_view Mode) {
  // Run looks at ListOptions first, so with both hidden listings given the message names
  // --list-options.
  if (!Line.Inputs.empty() || Line.Demo || Line.List || Line.Check || !Line.Formats.empty() ||
      !Line.Output.empty() || !Line.Sets.empty() || (Line.ListOptions && Line.ManualSections))
    throw EUsage(std::string(Mode) + " takes no other option and no INPUT");
}

// The exit status of a listing, taken from the state of standard output: call it after the last
// write, or a later failure goes untold.
int Printed(std::string_view What) {
  if (StandardOutputComplete()) return 0;
  Error("cannot write " + std::string(What) + " to standard output");
  return 1;
}
}  // namespace

int ListOptions(const TCommandLine& Line) {
  CheckAlone(Line, "--list-options");
  for (const TOptionDescription& o : DescribeOptions()) {
    std::cout << o.Key;
    // An option without named values leaves its key alone on the line.
    for (const std::string& v : o.Values) std::cout << ' ' << v;
    std::cout << '\n';
  }
  return Printed("the list of options");
}

int PrintManualSections(const TCommandLine& Line) {
  CheckAlone(Line, "--manual-sections");
  std::cout << ManualSections();
  return Printed("the manual's sections");
}

int CheckInput(const TCommandLine& Line, unsigned Threads) {
  if (Line.Demo || !Line.Formats.empty() || !Line.Output.empty() || !Line.Sets.empty())
    throw EUsage("--check reads a recording and writes nothing: it takes only INPUT");
  if (Line.Inputs.empty()) throw EUsage("no INPUT: name the recording to check (.json or .jsonl), or -");
  if (Line.Inputs.size() > 1) throw EUsage("--check reads one INPUT");
  // Inputs holds exactly one name here. A bad recording does not come back as a status: its
  // exception passes the test below and reaches StatusOf in RunVeltoExport.
  const int status = CheckRecording(Line.Inputs[0], Threads);
  if (!StandardOutputComplete()) {
    Error("cannot write the result of the check to standard output");
    return 1;
  }
  return status;
}

int ExportDemo(const TCommandLine& Line, unsigned Threads, bool Progress) {
  if (!Line.Inputs.empty() || !Line.Formats.empty() || !Line.Output.empty())
    throw EUsage("--demo exports the built-in sample report to every format: it takes no INPUT, -f or -o");
  TRunSettings demo = CommandRunSettings();
  demo.Settings = ParseSettings(Line.Sets);
  demo.Formats = RegisteredFormats();
  // Set even if just one format is registered, so that the output is still laid out as a folder of
  // the formats' folders.
  demo.Several = true;
  demo.Threads = Threads;
  // demo is moved from here, so its fields must be set before this, and later code asks
  // run.Settings() instead. run also has to outlive source, which is opened with the address of
  // its rules.
  const TExportRun run(std::move(demo));
  auto source = OpenRecordingDocument(std::string(SampleReport()), "the built-in sample report", &run.Rules(),
                                      TTextEncoding::Utf8);
  if (run.Settings().Formats.empty()) throw Exception("no format is registered");
  // The sample report is no file of the user's: nothing it could be written over.
  return ExportAndReport(run, *source,
                         {.Name = "the built-in sample report",
                          .IsFile = false,
                          .Stem = "sample",
                          .Output = Line.DemoDir.empty() ? "velto-demo" : Line.DemoDir},
                         Progress);
}

}  // namespace velto
