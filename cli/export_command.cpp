#include "cli/export_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <CLI/Version.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/sample_report.h"
#include "cli/standard_output.h"
#include "cli/worker_pool.h"
#include "core/text_encoding.h"
#include "core/text_helpers.h"
#include "core/velto_filter.h"
#include "formats/web/web_page.h"
#include "platform/classlib/file_descriptor.h"
#include "platform/classlib/font_metrics.h"
#include "platform/classlib/streams.h"
#include "platform/engine/read_ahead_source.h"
#include "registry/export_run.h"
#include "registry/export_support.h"
#include <velto/driver.h>
#include <velto/filter_library.h>
#include <velto/module.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>
#include <velto/velto_options.h>
#include <velto/version.h>

namespace velto {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Program = "velto-export";

// A bad command line.
class EUsage : public EExportRefused {
 public:
  using EExportRefused::EExportRefused;
};

// In a worker of a batch: the input it exports, which each of its messages names.
std::string WorkerInput;

// A message on standard error, or, from a worker, sent to the command, which writes it.
void Message(std::string_view Kind, std::string_view What) {
  std::string line = std::string(Program) + ": " + std::string(Kind) + ": ";
  if (InWorker() && !(What.starts_with(WorkerInput) && What.substr(WorkerInput.size()).starts_with(":")))
    line += WorkerInput + ": ";
  line.append(What);
  line += "\n";
  if (InWorker())
    SendToCommand(TWorkerRecord::wrMessage, line);
  else
    std::cerr << line;
}

void Error(std::string_view What) { Message("error", What); }
void Warning(std::string_view What) { Message("warning", What); }

std::vector<TSetting> ParseSettings(const std::vector<std::string>& Sets) {
  std::vector<TSetting> settings;
  for (const std::string& s : Sets) {
    std::size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0) throw EUsage("--set expects KEY=VALUE, found \"" + s + "\"");
    TSetting setting{s.substr(0, eq), {}};
    setting.Value = s.substr(eq + 1);
    if (FindInvalidUtf8(setting.Value) != setting.Value.size())
      throw EUsage("--set " + setting.Key + ": the value is not valid UTF-8");
    try {
      CheckOption(setting.Key, setting.Value);  // the run changes the options only once all are good
    } catch (const EOptionError& e) {
      throw EUsage(std::string("--set: ") + e.what());
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

// The files completed so far, for the progress line.
std::int64_t FilesWritten = 0;
// With -o -: standard output carries the file itself, and the file list is not written.
bool OutputIsFile = false;
// With -o -: the job file, in a temporary folder of its own, and that folder. Fixed memory, for the
// signal handler that removes them.
char StdoutJobFile[4096];
char StdoutJobFolder[4096];

// Text with the temporary job file of -o - named as the user knows it.
std::string Shown(const std::string& Text) {
  if (!OutputIsFile || StdoutJobFile[0] == 0) return Text;
  return StandardOutputMessage(Text, StdoutJobFile, StdoutJobFolder);
}

// Lists a completed file on standard output at once. When standard output is closed (the reader
// of a pipe went away), nothing more can be told: the run stops, removing its incomplete files.
void ListFile(const std::string& File) {
  ++FilesWritten;
  if (InWorker()) {
    SendToCommand(TWorkerRecord::wrFile, File);
    return;
  }
  if (OutputIsFile) return;
  std::cout << File << "\n" << std::flush;
  if (std::cout) return;
  RemoveTemporaryFiles();
  Error(
      "cannot write the list of files to standard output (it was closed): stopped, incomplete files removed");
  std::_Exit(1);
}

// Shows the pages and runs done, the pages a second since the start and the files written so far
// on one line of standard error, a few times a second.
class TProgressLine {
 public:
  void Show(std::int64_t Pages, std::int64_t Runs) {
    auto now = std::chrono::steady_clock::now();
    if (Shown && now - Last < std::chrono::milliseconds(100)) return;
    Last = now;
    Shown = true;
    const double seconds = std::chrono::duration<double>(now - Start).count();
    char rate[32] = "";
    if (seconds >= 0.05)
      std::snprintf(rate, sizeof rate, ", %.1f pages/s", static_cast<double>(Pages) / seconds);
    std::cerr << "\r" << Program << ": " << Pages << (Pages == 1 ? " page, " : " pages, ") << Runs
              << (Runs == 1 ? " run" : " runs") << rate << ", " << FilesWritten
              << (FilesWritten == 1 ? " file" : " files") << "\x1b[K" << std::flush;
  }
  void Clear() {
    if (Shown) std::cerr << "\r\x1b[K" << std::flush;
    Shown = false;
  }

 private:
  bool Shown = false;
  const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point Last;
};

// Every value the command reads (a recording's, --set's) is plain text: the run sets them so.
//
// Exports Source, the recording Input, through Run, lists the files written as each is complete
// and reports failures and warnings. Returns the exit status.
int Export(const TExportRun& Run, TRecordingSource& Source, const TRunInput& Input, bool Progress) {
  TProgressLine line;
  TRunEvents events;
  events.OnFileWritten = ListFile;
  if (Progress)
    events.OnProgress = [&line](std::int64_t pages, std::int64_t runs) { line.Show(pages, runs); };
  const TRunOutcome outcome = Run.Export(Source, Input, events);
  line.Clear();
  int status = 0;
  for (const TJobOutcome& job : outcome.Jobs) {
    if (!job.Failure.empty()) {
      Error(Shown(job.Failure));
      status = 1;
    }
    for (const std::string& w : job.Warnings) Warning(Shown(w));
  }
  std::cout << std::flush;
  if (!std::cout) {
    // The files were written, but the caller cannot learn which.
    Error("cannot write the list of files to standard output");
    status = std::max(status, 1);
  }
  if (!outcome.InputError.empty()) {
    Error(Shown(outcome.InputError));
    status = 2;
  }
  return status;
}

// The registered filters: the name -f takes, the description, and the extension of the files.
void PrintFilters() {
  std::vector<std::vector<std::string>> rows;
  for (const TExportFilterClass* c : ExportFilterLibrary.Filters())
    rows.push_back({std::string(TokenOf(*c)), std::string(c->Description), "." + LowerExtension(*c)});
  std::vector<std::size_t> widths(3, 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    std::cout << line << "\n";
  }
}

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
};

// Measures Font as an export would, to have it ready.
void MeasureFont(const TFont& Font) {
  try {
    GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  } catch (const std::exception&) {
    // The export meets the same fault when it measures, and reports it there.
  }
}

// Starts the font library and measures the report's fonts on a thread of its own, beside reading
// the recording: fontconfig takes milliseconds to read its configuration, and each face a
// millisecond to measure. The default font goes first; the first named fonts once the header is
// known.
class TFontWarmer {
 public:
  TFontWarmer()
      : Thread([this] {
          MeasureFont(TFont{});
          for (const TFont& font : Named.get_future().get()) MeasureFont(font);
        }) {}
  ~TFontWarmer() {
    if (!Given) Named.set_value({});
    Thread.join();
  }
  void Warm(const TRecordingHeader& Header) {
    std::vector<TFont> fonts;  // a few: a recording may name fonts it never uses
    for (const auto& [name, font] : Header.Fonts)
      if (fonts.size() < 8) fonts.push_back(font);
    Named.set_value(std::move(fonts));
    Given = true;
  }

 private:
  std::promise<std::vector<TFont>> Named;
  bool Given = false;
  std::thread Thread;  // last: it starts once the promise exists
};

// Reads the whole recording as an export would, writing nothing, and tells what it holds.
int CheckRecording(const std::string& Input, unsigned Threads) {
  const TOptionRules rules = RecordingOptionRules();
  auto source = OpenRecording(Input, &rules, TTextEncoding::Utf8, Threads);
  TRecordingPage page;
  std::int64_t pages = 0, textPages = 0, runs = 0;
  while (source->NextPage(page)) {
    ++pages;
    if (!page.Runs.empty()) ++textPages;
    runs += static_cast<std::int64_t>(page.Runs.size());
  }
  std::cout << (Input == "-" ? "standard input" : Input) << ": " << pages << (pages == 1 ? " page" : " pages")
            << " (" << textPages << " with text), " << runs << (runs == 1 ? " run" : " runs") << "\n"
            << std::flush;
  return 0;
}

// SIGINT and SIGTERM stop the run at once: the incomplete files (the temporary files of the files
// being written) are removed, and the run exits with 128 + the signal's number; what was complete
// has been listed already. SIGPIPE is ignored, so that a closed pipe is a failed write: on standard
// output ListFile reports it, on an output file the job fails with its file named.
//
// In a batch the command stops its workers the same way, and they remove their own incomplete
// files; only the command tells.
extern "C" void OnStopSignal(int Signal) {
  RemoveTemporaryFiles();
  if (StdoutJobFile[0] != 0) ::unlink(StdoutJobFile);
  if (StdoutJobFolder[0] != 0) ::rmdir(StdoutJobFolder);
  if (InWorker()) std::_Exit(128 + Signal);
  StopWorkers(Signal);
  const char* message = Signal == SIGINT
                            ? "\nvelto-export: error: interrupted (SIGINT): incomplete files removed\n"
                            : "\nvelto-export: error: terminated (SIGTERM): incomplete files removed\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, std::strlen(message));
  (void)ignored;
  std::_Exit(128 + Signal);
}

void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// Whether everything written to standard output reached it: flushed, and the descriptor closed
// without an error (a full disk or a closed pipe shows only there).
bool StandardOutputComplete() {
  std::cout.flush();
  bool ok = static_cast<bool>(std::cout);
  if (std::fflush(stdout) != 0) ok = false;
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) ok = false;
  return ok;
}

// -j N: the threads of one export, or the exports side by side in a batch; without -j, the
// processors the command may run on.
unsigned ParseJobs(const std::string& Jobs, bool Given) {
  if (!Given) return AvailableProcessors();
  unsigned n = 0;
  bool good = !Jobs.empty() && Jobs.size() <= 5;
  for (char c : Jobs) {
    if (c < '0' || c > '9') good = false;
    if (good) n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (!good || n < 1 || n > MaxWorkers)
    throw EUsage("-j: expected a number of jobs from 1 to " + std::to_string(MaxWorkers) + ", found \"" +
                 Jobs + "\"");
  return n;
}

// What every run of the command shares: the file list has one name a line, a job file that
// reaches standard output is refused, and a batch's names were checked before its workers started.
TRunSettings CommandRunSettings() {
  TRunSettings settings;
  settings.CheckNames = !InWorker();
  settings.JobFilesProblem = StandardOutputJobFileProblem;
  return settings;
}

bool IsNo(std::string_view Value) {
  for (std::string_view no : {"false", "no", "off", "0"})
    if (SameText(Value, no)) return true;
  return false;
}

// Exports one recording. Output: with one format the job file (empty: <stem>.<ext> here), with
// several the folder of the formats' folders.
int ExportRecording(const std::string& Input, const std::string& Output, const TExportRun& Run,
                    bool Progress) {
  std::optional<TFontWarmer> fonts;
  if (!InWorker()) fonts.emplace();  // a worker's fonts were warmed by the command
  std::unique_ptr<TRecordingSource> source = Run.OpenFile(Input);
  if (fonts) fonts->Warm(source->Header());
  return Export(Run, *source, {.Name = Input, .IsFile = true, .Stem = StemOf(Input), .Output = Output},
                Progress);
}

// The exit status of an export, from the exception that ended it.
int StatusOf(const std::function<int()>& Run) {
  try {
    return Run();
  } catch (const EExportRefused& e) {
    Error(e.what());
    return 2;
  } catch (const ERecordingError& e) {
    Error(e.what());
    return 2;
  } catch (const EOptionError& e) {
    Error(e.what());
    return 2;
  } catch (const std::exception& e) {
    Error(e.what());
    return 1;
  }
}

// Starts the font library and measures the default font and the first fonts Input names, here,
// before the workers are forked: they share what is done, and would each do it again (a few
// milliseconds, most of a small recording's export). The recordings of a batch mostly come from
// the same reports, with the same fonts. A fault is met again, and reported, by the export.
void WarmFontsOf(const std::string& Input) {
  std::vector<TFont> fonts{TFont{}};
  try {
    const TOptionRules rules = RecordingOptionRules();
    std::unique_ptr<TRecordingSource> source = OpenRecording(Input, &rules, TTextEncoding::Utf8);
    for (const auto& [name, font] : source->Header().Fonts)
      if (fonts.size() <= 8) fonts.push_back(font);
  } catch (const std::exception&) {
  }
  for (const TFont& font : fonts) {
    MeasureFont(font);
    // The faces a PDF shows a font in, by its family.
    for (const char* shown : {"Helvetica", "Times", "Courier"}) {
      TFont face = font;
      face.Name = shown;
      MeasureFont(face);
    }
  }
}

// Several recordings, exported side by side in worker processes, at most Workers at a time. The
// command checks the whole command line and creates the folders before any worker starts; each
// worker exports one input and reports its files and messages here, where they are written in
// whole lines as they come. Exit status: 2 when an input was bad, else 1 when an export failed.
int ExportBatch(const std::vector<std::string>& Inputs, const std::string& Output, TRunSettings Plan,
                unsigned Workers) {
  std::map<std::string, std::string> stems;
  for (const std::string& input : Inputs) {
    if (input == "-") throw EUsage("- (standard input) can be an INPUT only when it is the only one");
    auto [at, added] = stems.emplace(StemOf(input), input);
    if (!added)
      throw EUsage("two inputs have the stem \"" + at->first + "\" (" + at->second + " and " + input +
                   "): their files would have the same names");
  }
  for (const TSetting& s : Plan.Settings)
    if (s.Key.size() > 12 && SameText(std::string_view(s.Key).substr(s.Key.size() - 12), ".usefilename") &&
        IsNo(s.Value))
      throw EUsage("--set " + s.Key + "=" + s.Value +
                   ": with several inputs the page files are named after each input's job file, or the pages "
                   "of different inputs would overwrite each other");
  // Pages of different inputs, named RPT0001.HTM or IMG0001.bmp, would overwrite each other.
  Plan.PagesByJobFile = true;
  Plan.Threads = 1;
  // Every name the workers will write is checked here, once, with the page files named as the
  // workers name them.
  Plan.CheckNames = false;
  const TExportRun run(std::move(Plan));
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
  std::cout << std::flush;
  auto task = [&](std::size_t i) {
    WorkerInput = Inputs[i];
    return StatusOf([&] { return ExportRecording(Inputs[i], outputOf(Inputs[i]), run, false); });
  };
  auto record = [&](std::size_t, TWorkerRecord Kind, std::string_view Text) {
    if (Kind == TWorkerRecord::wrMessage) {
      std::cerr << Text << std::flush;
      return;
    }
    std::cout << Text << "\n" << std::flush;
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
    if (ends[i].Signal != 0) {
      Error(Inputs[i] + ": the export ended abnormally (" + std::string(::strsignal(ends[i].Signal)) +
            "): its incomplete files may be left beside its files as hidden .tmp files");
      status = std::max(status, 1);
    } else {
      status = std::max(status, std::min(ends[i].Status, 2));
    }
  }
  return status;
}

// The formats without a file per page: those that standard output can hold.
std::vector<TFormat> OneFileFormats() {
  std::vector<TFormat> formats;
  for (const TFormat& f : RegisteredFormats())
    if (const TModuleFormat* m = FindModuleFormat(*f.Class); m && !m->Format.PageFiles) formats.push_back(f);
  return formats;
}

// The extensions of the registered formats, and the formats of each, in registration order.
std::vector<std::pair<std::string, std::vector<TFormat>>> FormatsByExtension() {
  std::vector<std::pair<std::string, std::vector<TFormat>>> extensions;
  for (const TFormat& f : RegisteredFormats()) {
    std::string ext = LowerExtension(*f.Class);
    auto at =
        std::find_if(extensions.begin(), extensions.end(), [&](const auto& e) { return e.first == ext; });
    if (at == extensions.end()) at = extensions.insert(extensions.end(), {ext, {}});
    at->second.push_back(f);
  }
  return extensions;
}

std::string Tokens(const std::vector<TFormat>& Formats, std::string_view Last) {
  std::string s;
  for (std::size_t i = 0; i < Formats.size(); ++i) {
    if (i > 0) s += i + 1 == Formats.size() ? std::string(Last) : ", ";
    s += Formats[i].Token;
  }
  return s;
}

// The format of -o FILE without -f: the one registered format that has FILE's extension.
TFormat FormatOfExtension(const std::string& Output) {
  const std::string given = fs::path(Output).extension().string();
  std::string ext = given.empty() ? given : given.substr(1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string known;
  for (const auto& [e, formats] : FormatsByExtension()) {
    if (e == ext && formats.size() == 1) return formats[0];
    if (e == ext)
      throw EUsage("-o \"" + Output + "\": the extension " + given +
                   " is ambiguous: " + Tokens(formats, " or ") + "; use -f");
    known += (known.empty() ? "" : ", ") + ("." + e) + " (" + Tokens(formats, " or ") + ")";
  }
  if (ext.empty())
    throw EUsage("no format: choose one or several with -f (" + RegisteredList() + "), or give -o \"" +
                 Output + "\" one of the extensions " + known);
  throw EUsage("-o \"" + Output + "\": no format writes " + given + " files: choose one with -f (" +
               RegisteredList() + "), or use one of the extensions " + known);
}

// The formats of an export: those of -f, or with one INPUT and -o FILE, the one of FILE's extension.
// With neither -f nor -o the command asks for -f, as it does with several INPUTs (-o is a folder).
std::vector<TFormat> ChooseFormats(const TCommandLine& Line, bool& All) {
  All = false;
  if (!Line.Formats.empty())
    return ParseFormats(SplitFormatList(Line.Formats), "-f: empty format name in \"" + Line.Formats + "\"",
                        All);
  if (Line.Output == "-")
    throw EUsage("-o - (standard output) needs a format: choose one with -f (" +
                 Tokens(OneFileFormats(), " or ") + ")");
  if (Line.Output.empty() || Line.Inputs.size() > 1)
    throw EUsage("no format: choose one or several with -f (" + RegisteredList() + ")");
  return {FormatOfExtension(Line.Output)};
}

// -o - holds one file: refuses several formats or INPUTs, and the formats with a file per page.
void CheckStandardOutputUse(const TCommandLine& Line, const std::vector<TFormat>& Formats) {
  if (Line.Inputs.size() > 1)
    throw EUsage("-o - (standard output) takes one INPUT; with several, name a folder with -o");
  if (Formats.size() > 1)
    throw EUsage("-o - (standard output) takes one format, found " + Tokens(Formats, " and ") +
                 "; with several, name a folder with -o");
  const TModuleFormat* format = FindModuleFormat(*Formats[0].Class);
  if (format && format->Format.PageFiles)
    throw EUsage("-o - (standard output): " + std::string(Formats[0].Token) +
                 " writes a file per page, which standard output cannot hold; it takes " +
                 Tokens(OneFileFormats(), " or "));
}

// Whether the export goes to standard output: with -o -, or a job file that reaches it (-o
// /dev/stdout, a link to /proc/self/fd/1, the file standard output was redirected to), which is
// taken as -o - where standard output can hold the export and refused otherwise, naming it as
// given. A standard output that was closed at the start holds nothing: the command fails.
bool ToStandardOutput(const TCommandLine& Line, const std::vector<TFormat>& Formats) {
  if (Line.Output != "-" && !IsStandardOutput(Line.Output)) return false;
  try {
    CheckStandardOutputUse(Line, Formats);
  } catch (const EUsage& e) {
    if (Line.Output == "-") throw;
    throw EUsage(
        ReplaceAll(e.what(), "-o - (standard output)", "-o \"" + Line.Output + "\" (standard output)"));
  }
  if (StandardOutputClosedAtStart())
    throw Exception(std::string(Line.Output == "-" ? "-o -" : "-o \"" + Line.Output + "\"") +
                    ": standard output is closed: there is nowhere to write the export");
  return true;
}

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

// Removes the temporary job file of -o - and its folder when the export is over.
class TStandardOutputJob {
 public:
  explicit TStandardOutputJob(const std::string& FileName) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velto-export.XXXXXX";
    if (pattern.size() + FileName.size() + 2 >= sizeof StdoutJobFile)
      throw Exception("-o -: the temporary folder's name is too long: " + pattern);
    if (!::mkdtemp(pattern.data()))
      throw Exception("-o -: cannot create a temporary folder in " + pattern.substr(0, pattern.rfind('/')) +
                      ": " + std::strerror(errno));
    const std::string file = pattern + "/" + FileName;
    std::memcpy(StdoutJobFile, file.c_str(), file.size() + 1);
    std::memcpy(StdoutJobFolder, pattern.c_str(), pattern.size() + 1);
  }
  ~TStandardOutputJob() {
    ::unlink(StdoutJobFile);
    ::rmdir(StdoutJobFolder);
    StdoutJobFile[0] = StdoutJobFolder[0] = 0;
  }
  TStandardOutputJob(const TStandardOutputJob&) = delete;
  TStandardOutputJob& operator=(const TStandardOutputJob&) = delete;
  std::string FileName() const { return StdoutJobFile; }
};

// -o -: the export goes to a file of a temporary folder, which is copied to standard output only
// when the export succeeded, and then removed; the file list is not written.
int ExportToStandardOutput(const std::string& Input, TRunSettings Plan, bool Progress) {
  OutputIsFile = true;
  TStandardOutputJob job(StemOf(Input) + "." + LowerExtension(*Plan.Formats[0].Class));
  Plan.CheckNames = false;  // the job file is in a folder of its own
  const int status = ExportRecording(Input, job.FileName(), TExportRun(std::move(Plan)), Progress);
  if (status != 0) return status;
  TFileDescriptor file(::open(job.FileName().c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen())
    throw Exception("-o -: cannot read the exported file back: " + std::string(std::strerror(errno)));
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const std::int64_t n = ReadSome(file.Get(), buffer.data(), buffer.size());
    if (n < 0)
      throw Exception("-o -: cannot read the exported file back: " + std::string(std::strerror(errno)));
    if (n == 0) break;
    for (std::int64_t done = 0; done < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        Error(std::string("cannot write the export to standard output: ") + std::strerror(errno) +
              " (what was written before cannot be taken back)");
        return 1;
      }
      done += w;
    }
  }
  return 0;
}

int Run(const TCommandLine& Line) {
  const bool progress = !Line.Quiet && ::isatty(STDERR_FILENO);
  const unsigned jobs = ParseJobs(Line.Jobs, Line.JobsGiven);
  if (Line.List) {
    if (!Line.Inputs.empty() || Line.Demo || !Line.Formats.empty() || !Line.Output.empty() ||
        !Line.Sets.empty())
      throw EUsage("--list takes no other option and no INPUT");
    PrintFilters();
    if (!StandardOutputComplete()) {
      Error("cannot write the list of filters to standard output");
      return 1;
    }
    return 0;
  }
  if (Line.Check) {
    if (Line.Demo || !Line.Formats.empty() || !Line.Output.empty() || !Line.Sets.empty())
      throw EUsage("--check reads a recording and writes nothing: it takes only INPUT");
    if (Line.Inputs.empty()) throw EUsage("no INPUT: name the recording to check (.json or .jsonl), or -");
    if (Line.Inputs.size() > 1) throw EUsage("--check reads one INPUT");
    const int status = CheckRecording(Line.Inputs[0], jobs);
    if (!StandardOutputComplete()) {
      Error("cannot write the result of the check to standard output");
      return 1;
    }
    return status;
  }
  if (Line.Demo) {
    if (!Line.Inputs.empty() || !Line.Formats.empty() || !Line.Output.empty())
      throw EUsage("--demo exports the built-in sample report to every format: it takes no INPUT, -f or -o");
    TRunSettings demo = CommandRunSettings();
    demo.Settings = ParseSettings(Line.Sets);
    demo.Formats = RegisteredFormats();
    demo.Several = true;
    demo.Threads = jobs;
    const TExportRun run(std::move(demo));
    auto source = OpenRecordingDocument(std::string(SampleReport()), "the built-in sample report",
                                        &run.Rules(), TTextEncoding::Utf8);
    if (run.Settings().Formats.empty()) throw Exception("no format is registered");
    // The sample report is no file of the user's: nothing it could be written over.
    return Export(run, *source,
                  {.Name = "the built-in sample report",
                   .IsFile = false,
                   .Stem = "sample",
                   .Output = Line.DemoDir.empty() ? "velto-demo" : Line.DemoDir},
                  progress);
  }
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
  if (Line.Inputs.size() > 1) return ExportBatch(Line.Inputs, Line.Output, std::move(plan), jobs);
  if (toStandardOutput) return ExportToStandardOutput(Line.Inputs[0], std::move(plan), progress);
  if (plan.Formats.size() == 1 && !plan.Several)
    if (std::string problem = SilentPictureJobFileProblem(std::string(plan.Formats[0].Token), Line.Output);
        !problem.empty())
      throw EUsage(problem);
  return ExportRecording(Line.Inputs[0], Line.Output, TExportRun(std::move(plan)), progress);
}

// The version of the command and of each library, one a line.
std::string VersionText() {
  std::string text = std::string(Program) + " version " + Version() + "\n";
  text += std::string("libveltofilters ") + Version() + "\n";
  for (const TLinkedLibrary& l : LinkedLibraries()) text += l.Name + " " + l.Version + "\n";
  text += "CLI11 " CLI11_VERSION " (at build)";
  return text;
}

std::string OneFileTokens() { return Tokens(OneFileFormats(), ", "); }

}  // namespace

int RunVeltoExport(int argc, char** argv) {
  OpenMissingStandardStreams();
  // Recordings are UTF-8: their texts, font names and option values go to the writers as they are.
  SetTextEncoding(TTextEncoding::Utf8);
  StopOnSignals();
  CLI::App app{
      "Exports a report recording to HTML, CSS2, RTF, PDF, XLS, XLSX, WK1, WQ1, BMP, JPEG or PNG files.",
      std::string(Program)};
  TCommandLine line;
  app.add_option("INPUT", line.Inputs,
                 "recordings: .json documents, .jsonl streams, or - (the only INPUT then) for a JSON Lines "
                 "stream on standard input")
      ->type_name("");
  std::string formats;
  for (const TModuleFormat& f : ModuleFormats()) formats += std::string(f.Format.Token) + ", ";
  app.add_option("-f,--format", line.Formats, formats + "or all; comma-separated")->type_name("LIST");
  // clang-format off
  const std::string output =
      "with one format and one INPUT: the job file name handed to the filter, its missing folders created; "
      "without -f, its extension chooses the format (see --list). - writes the file of a format with one "
      "file (" + OneFileTokens() + ") to standard output, once the export is complete: nothing is written "
      "when it fails, and bytes already written cannot be taken back when standard output fails. Otherwise "
      "a directory, each job file being PATH/<stem>.<extension> with one format and "
      "PATH/<format>/<stem>.<extension> with several";
  // clang-format on
  app.add_option("-o,--output", line.Output, output)->type_name("PATH");
  CLI::Option* jobs =
      app.add_option("-j,--jobs", line.Jobs,
                     "threads of one export, or INPUTs exported side by side (default: the processors the "
                     "command may run on)")
          ->type_name("N");
  app.add_option(
         "--set", line.Sets,
         "an option, KEY = <format>.<field>, case-insensitive (html.title, html.usefilename, pdf.author, "
         "bmp.pixelformat, ...); repeatable")
      ->type_name("KEY=VALUE")
      ->type_size(1)
      ->allow_extra_args(false);
  app.add_flag("--list", line.List, "the registered filters: name (for -f), description, extension");
  CLI::Option* demo = app.add_option("--demo", line.DemoDir,
                                     "export the built-in sample report to every registered format under DIR "
                                     "(default ./velto-demo)")
                          ->type_name("[DIR]")
                          ->expected(0, 1);
  app.add_flag("--check", line.Check,
               "read and check INPUT as an export would, write nothing, and print its pages and runs");
  app.add_flag("-q,--quiet", line.Quiet,
               "no progress line (otherwise shown on standard error when it is a terminal: pages, runs, "
               "pages a second, files written)");
  app.set_version_flag("--version", VersionText, "the versions of the command and of the libraries it uses");
  app.footer(
      "Standard output lists every file written, one path a line (nothing with -o -). Exit status: 0 on "
      "success, 1 when an "
      "export failed, 2 for bad usage or bad input; with several INPUTs, 2 when any input was bad, else 1 "
      "when "
      "any export failed.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Error(e.what());
    std::cerr << "Run with --help for more information.\n";
    return 2;
  }
  line.Demo = demo->count() > 0;
  line.JobsGiven = jobs->count() > 0;
  return StatusOf([&] { return Run(line); });
}

}  // namespace velto
