#include "cli/export_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/sample_report.h"
#include "core/text_encoding.h"
#include "core/text_helpers.h"
#include "core/velto_filter.h"
#include "formats/web/web_page.h"
#include "platform/classlib/font_metrics.h"
#include "platform/classlib/streams.h"
#include "platform/engine/driver.h"
#include "platform/engine/filter_library.h"
#include "platform/engine/read_ahead_source.h"
#include "platform/engine/recording_reader.h"
#include "registry/module.h"
#include "registry/option_setter.h"
#include "registry/velto_options.h"

namespace velto {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Program = "velto-export";

// A bad command line.
class EUsage : public Exception {
 public:
  using Exception::Exception;
};

void Error(std::string_view What) { std::cerr << Program << ": error: " << What << "\n"; }
void Warning(std::string_view What) { std::cerr << Program << ": warning: " << What << "\n"; }

// A format of this run: its name on the command line and its registered class.
struct TFormat {
  std::string_view Token;
  const TQRExportFilterClass* Class;
};

std::string_view TokenOf(const TQRExportFilterClass& Class) {
  const TModuleFormat* f = FindModuleFormat(Class);
  return f ? f->Format.Token : std::string_view();
}

// The registered formats that the command knows, in registration order.
std::vector<TFormat> RegisteredFormats() {
  std::vector<TFormat> formats;
  for (const TQRExportFilterClass* c : QRExportFilterLibrary.Filters())
    if (std::string_view token = TokenOf(*c); !token.empty()) formats.push_back({token, c});
  return formats;
}

std::string RegisteredList() {
  std::string s;
  for (const TFormat& f : RegisteredFormats()) s += std::string(f.Token) + ", ";
  return s + "or all";
}

// The formats of -f LIST; All tells whether "all" was among them.
std::vector<TFormat> ParseFormats(std::string_view List, bool& All) {
  std::vector<TFormat> formats;
  All = false;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = List.find(',', start);
    std::string_view item =
        List.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.empty())
      throw EUsage("-f: empty format name in \"" + std::string(List) + "\": expected " + RegisteredList());
    if (SameText(item, "all")) {
      All = true;
    } else {
      const TModuleFormat* f = FindModuleFormat(item);
      const TQRExportFilterClass* c = f && QRExportFilterLibrary.Contains(f->Class) ? &f->Class : nullptr;
      if (!c) throw EUsage("unknown format \"" + std::string(item) + "\": expected " + RegisteredList());
      if (std::none_of(formats.begin(), formats.end(), [&](const TFormat& f) { return f.Class == c; }))
        formats.push_back({TokenOf(*c), c});
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (All) formats = RegisteredFormats();
  return formats;
}

// An option of --set, its value in UTF-8.
struct TSetting {
  std::string Key;
  std::string Value;
};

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

// The web pages' titles and link texts: HTML text to the library, which writes them into the pages
// as they are.
constexpr std::string_view HTMLTextOptions[] = {"html.prevlinktext", "html.nextlinktext", "html.title",
                                                "css2.prevlinktext", "css2.nextlinktext", "css2.title"};

// Sets option Key to Value. Every value the command reads (a recording's, --set's) is plain text:
// one that the library takes as HTML gets its &, < and > escaped, so that it shows as it was given
// and never becomes markup or script in a page.
void SetPlainOption(std::string_view Key, std::string_view Value) {
  if (std::none_of(std::begin(HTMLTextOptions), std::end(HTMLTextOptions),
                   [&](std::string_view k) { return SameText(k, Key); })) {
    SetOption(Key, Value);
    return;
  }
  std::string html;
  AppendHTMLEscaped(html, Value, false);
  SetOption(Key, html);
}

// The recording's options first, then --set, which wins.
void ApplyOptions(const TRecordingHeader& Header, const std::vector<TSetting>& Settings) {
  for (const TRecordingOption& o : Header.Options) SetPlainOption(o.Format + "." + o.Field, o.Value);
  for (const TSetting& s : Settings) SetPlainOption(s.Key, s.Value);
}

// One job of the run: its format, its job file and its filter.
struct TPlannedJob {
  TFormat Format;
  std::string FileName;
  std::unique_ptr<TQRExportFilter> Filter;
};

std::string LowerExtension(const TQRExportFilterClass& Class) {
  std::string ext(Class.Extension);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The folders a run created, so that those it leaves empty (an export that failed before its first
// file) can be taken away again.
class TCreatedFolders {
 public:
  // Creates Dir and the folders above it that are missing.
  void Create(const fs::path& Dir) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path d = Dir; !d.empty() && !fs::exists(d, ec); d = d.parent_path()) missing.push_back(d);
    fs::create_directories(Dir, ec);
    if (ec) throw Exception("cannot create the folder \"" + Dir.string() + "\": " + ec.message());
    Created.insert(Created.end(), missing.begin(), missing.end());
  }
  TCreatedFolders() = default;
  TCreatedFolders(const TCreatedFolders&) = delete;
  TCreatedFolders& operator=(const TCreatedFolders&) = delete;
  // Removes each created folder that is left empty, the deepest first.
  ~TCreatedFolders() {
    std::sort(Created.begin(), Created.end(), [](const fs::path& A, const fs::path& B) {
      return std::distance(A.begin(), A.end()) > std::distance(B.begin(), B.end());
    });
    for (const fs::path& d : Created) ::rmdir(d.c_str());  // fails, harmlessly, when not empty
  }

 private:
  std::vector<fs::path> Created;
};

// Job files: with one format, Output itself (or <stem>.<ext> here); with several, or with "all",
// <Output or here>/<format>/<stem>.<ext>, the folders created in Folders.
std::vector<TPlannedJob> PlanJobs(const std::vector<TFormat>& Formats, bool Several,
                                  const std::string& Output, const std::string& Stem,
                                  TCreatedFolders& Folders) {
  std::vector<TPlannedJob> jobs;
  for (const TFormat& f : Formats) {
    TPlannedJob job{f, {}, nullptr};
    std::string file = Stem + "." + LowerExtension(*f.Class);
    if (!Several) {
      job.FileName = Output.empty() ? file : Output;
    } else {
      fs::path dir = Output.empty() ? fs::path(f.Token) : fs::path(Output) / f.Token;
      Folders.Create(dir);
      job.FileName = (dir / file).string();
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Lists a completed file on standard output at once. When standard output is closed (the reader
// of a pipe went away), nothing more can be told: the run stops, removing its incomplete files.
void ListFile(const std::string& File) {
  std::cout << File << "\n" << std::flush;
  if (std::cout) return;
  RemoveTemporaryFiles();
  Error(
      "cannot write the list of files to standard output (it was closed): stopped, incomplete files removed");
  std::_Exit(1);
}

// Shows the pages and runs done on one line of standard error, a few times a second.
class TProgressLine {
 public:
  void Show(std::int64_t Pages, std::int64_t Runs) {
    auto now = std::chrono::steady_clock::now();
    if (Shown && now - Last < std::chrono::milliseconds(100)) return;
    Last = now;
    Shown = true;
    std::cerr << "\r" << Program << ": " << Pages << (Pages == 1 ? " page, " : " pages, ") << Runs
              << (Runs == 1 ? " run" : " runs") << std::flush;
  }
  void Clear() {
    if (Shown) std::cerr << "\r\x1b[K" << std::flush;
    Shown = false;
  }

 private:
  bool Shown = false;
  std::chrono::steady_clock::time_point Last;
};

// Plays Source through the planned jobs, lists the files written and reports failures. Returns the
// exit status.
int Export(TRecordingSource& Source, std::vector<TPlannedJob>& Plans, bool Progress) {
  std::vector<TDriverJob> jobs;
  for (TPlannedJob& plan : Plans) {
    plan.Filter = plan.Format.Class->Create(plan.FileName);
    jobs.emplace_back().Filter = plan.Filter.get();
  }
  // Each file is listed as soon as it is complete: a long report holds no list of its pages, and
  // what a stopped run completed has been told.
  for (TPlannedJob& plan : Plans)
    if (auto* filter = dynamic_cast<TVeltoFilter*>(plan.Filter.get())) filter->OnFileWritten = ListFile;
  TDriver driver(Source);
  TProgressLine line;
  if (Progress)
    driver.OnProgress = [&line](std::int64_t pages, std::int64_t runs) { line.Show(pages, runs); };
  std::string inputError;
  try {
    driver.Play(jobs);
  } catch (const ERecordingError& e) {
    inputError = e.what();
  }
  line.Clear();
  for (TPlannedJob& plan : Plans)
    if (auto* filter = dynamic_cast<TVeltoFilter*>(plan.Filter.get())) filter->OnFileWritten = nullptr;

  int status = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TPlannedJob& plan = Plans[i];
    const TDriverJob& job = jobs[i];
    if (job.Failed) {
      Error(std::string(plan.Format.Token) + ": " + job.Error);
      status = 1;
    }
    if (auto* filter = dynamic_cast<const TVeltoFilter*>(plan.Filter.get()); filter && job.Finished)
      for (const std::string& w : filter->Warnings()) Warning(plan.FileName + ": " + w);
    // A filter of another kind tells no files: its job file is its output.
    if (job.Finished && !dynamic_cast<const TVeltoFilter*>(plan.Filter.get())) ListFile(plan.FileName);
    const TModuleFormat* format = FindModuleFormat(*plan.Format.Class);
    if (job.Finished && format && !format->Format.NoPagesWarning.empty() && driver.PagesWithRuns() == 0)
      Warning(plan.FileName + ": " + std::string(format->Format.NoPagesWarning));
  }
  std::cout << std::flush;
  if (!std::cout) {
    // The files were written, but the caller cannot learn which.
    Error("cannot write the list of files to standard output");
    status = std::max(status, 1);
  }
  if (!inputError.empty()) {
    Error(inputError);
    status = 2;
  }
  return status;
}

void PrintFilters() {
  std::vector<std::vector<std::string>> rows;
  for (const TQRExportFilterClass* c : QRExportFilterLibrary.Filters())
    rows.push_back({std::string(TokenOf(*c)), std::string(c->FilterName), std::string(c->Description),
                    std::string(c->Extension)});
  std::vector<std::size_t> widths(4, 0);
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
  std::string Input;
  std::string Formats;
  std::string Output;
  std::vector<std::string> Sets;
  bool List = false;
  bool Demo = false;
  std::string DemoDir;
  bool Quiet = false;
  bool Check = false;
};

// Starts the font library and measures the report's fonts on a thread of its own, beside reading
// the recording: fontconfig takes milliseconds to read its configuration, and each face a
// millisecond to measure. The default font goes first; the first named fonts once the header is
// known.
class TFontWarmer {
 public:
  TFontWarmer()
      : Thread([this] {
          Measure(TFont{});
          for (const TFont& font : Named.get_future().get()) Measure(font);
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
  static void Measure(const TFont& Font) {
    try {
      GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
    } catch (const std::exception&) {
      // The export meets the same fault when it measures, and reports it there.
    }
  }
  std::promise<std::vector<TFont>> Named;
  bool Given = false;
  std::thread Thread;  // last: it starts once the promise exists
};

// Reads the whole recording as an export would, writing nothing, and tells what it holds.
int CheckRecording(const std::string& Input) {
  const TOptionRules rules = RecordingOptionRules();
  auto source = OpenRecording(Input, &rules, TTextEncoding::Utf8);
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

// Opens /dev/null on standard input, output and error where they are closed at start: otherwise the
// first file the run opens would take descriptor 1, and the list of files would be written into it.
void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

// SIGINT and SIGTERM stop the run at once: the incomplete files (the temporary files of the files
// being written) are removed, and the run exits with 128 + the signal's number; what was complete
// has been listed already. SIGPIPE is ignored, so that a closed pipe is a failed write: on standard
// output ListFile reports it, on an output file the job fails with its file named.
extern "C" void OnStopSignal(int Signal) {
  RemoveTemporaryFiles();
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

int Run(const TCommandLine& Line) {
  TCreatedFolders folders;  // declared first: it outlives the jobs whose files are in its folders
  const bool progress = !Line.Quiet && ::isatty(STDERR_FILENO);
  if (Line.List) {
    if (!Line.Input.empty() || Line.Demo || !Line.Formats.empty() || !Line.Output.empty() ||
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
    if (Line.Input.empty()) throw EUsage("no INPUT: name the recording to check (.json or .jsonl), or -");
    const int status = CheckRecording(Line.Input);
    if (!StandardOutputComplete()) {
      Error("cannot write the result of the check to standard output");
      return 1;
    }
    return status;
  }
  if (Line.Demo) {
    if (!Line.Input.empty() || !Line.Formats.empty() || !Line.Output.empty())
      throw EUsage("--demo exports the built-in sample report to every format: it takes no INPUT, -f or -o");
    std::vector<TSetting> settings = ParseSettings(Line.Sets);
    const TOptionRules rules = RecordingOptionRules();
    auto source = OpenRecordingDocument(std::string(SampleReport()), "the built-in sample report", &rules,
                                        TTextEncoding::Utf8);
    ApplyOptions(source->Header(), settings);
    std::vector<TFormat> formats = RegisteredFormats();
    if (formats.empty()) throw Exception("no format is registered");
    std::vector<TPlannedJob> plans =
        PlanJobs(formats, true, Line.DemoDir.empty() ? "velto-demo" : Line.DemoDir, "sample", folders);
    return Export(*source, plans, progress);
  }
  if (Line.Input.empty())
    throw EUsage("no INPUT: name a recording (.json or .jsonl), or - for standard input");
  if (Line.Formats.empty())
    throw EUsage("no format: choose one or several with -f (" + RegisteredList() + ")");
  bool all = false;
  std::vector<TFormat> formats = ParseFormats(Line.Formats, all);
  std::vector<TSetting> settings = ParseSettings(Line.Sets);
  TFontWarmer fonts;
  const TOptionRules rules = RecordingOptionRules();
  std::unique_ptr<TRecordingSource> source = OpenRecording(Line.Input, &rules, TTextEncoding::Utf8);
  // A recording file is read on a thread of its own while the pages are exported. Standard input
  // is read as the export goes: its writer may never finish once every job has failed.
  std::error_code ec;
  if (Line.Input != "-" && fs::is_regular_file(Line.Input, ec))
    source = std::make_unique<TReadAheadSource>(std::move(source));
  fonts.Warm(source->Header());
  ApplyOptions(source->Header(), settings);
  std::string stem = Line.Input == "-" ? "report" : fs::path(Line.Input).stem().string();
  if (stem.empty()) stem = "report";
  std::vector<TPlannedJob> plans = PlanJobs(formats, all || formats.size() > 1, Line.Output, stem, folders);
  return Export(*source, plans, progress);
}

}  // namespace

int RunVeltoExport(int argc, char** argv) {
  OpenMissingStandardStreams();
  // Recordings are UTF-8: their texts, font names and option values go to the writers as they are.
  SetTextEncoding(TTextEncoding::Utf8);
  StopOnSignals();
  CLI::App app{"Exports a report recording to HTML, CSS2, RTF, PDF, XLS, XLSX, WK1, WQ1, BMP or JPEG files.",
               std::string(Program)};
  TCommandLine line;
  app.add_option(
         "INPUT", line.Input,
         "a recording: a .json document, a .jsonl stream, or - for a JSON Lines stream on standard input")
      ->type_name("");
  std::string formats;
  for (const TModuleFormat& f : ModuleFormats()) formats += std::string(f.Format.Token) + ", ";
  app.add_option("-f,--format", line.Formats, formats + "or all; comma-separated")->type_name("LIST");
  app.add_option(
         "-o,--output", line.Output,
         "with one format: the job file name handed to the filter; with several: a directory, each format's "
         "job file being PATH/<format>/<stem>.<extension>")
      ->type_name("PATH");
  app.add_option(
         "--set", line.Sets,
         "an option, KEY = <format>.<field>, case-insensitive (html.title, html.usefilename, pdf.author, "
         "bmp.pixelformat, ...); repeatable")
      ->type_name("KEY=VALUE")
      ->type_size(1)
      ->allow_extra_args(false);
  app.add_flag("--list", line.List, "the registered filters: name, description, extension");
  CLI::Option* demo = app.add_option("--demo", line.DemoDir,
                                     "export the built-in sample report to every registered format under DIR "
                                     "(default ./velto-demo)")
                          ->type_name("[DIR]")
                          ->expected(0, 1);
  app.add_flag("--check", line.Check,
               "read and check INPUT as an export would, write nothing, and print its pages and runs");
  app.add_flag("-q,--quiet", line.Quiet, "no progress");
  app.footer(
      "Standard output lists every file written, one path a line. Exit status: 0 on success, 1 when an "
      "export "
      "failed, 2 for bad usage or bad input.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Error(e.what());
    std::cerr << "Run with --help for more information.\n";
    return 2;
  }
  line.Demo = demo->count() > 0;
  try {
    return Run(line);
  } catch (const EUsage& e) {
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

}  // namespace velto
