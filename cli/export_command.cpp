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
class EUsage : public Exception {
 public:
  using Exception::Exception;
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
      const TExportFilterClass* c = FindRegistered(item);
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

// Every value the command reads (a recording's, --set's) is plain text: SetPlainOption.
// The recording's options first, then --set, which wins.
void ApplyOptions(const TRecordingHeader& Header, const std::vector<TSetting>& Settings) {
  for (const TRecordingOption& o : Header.Options) SetPlainOption(o.Format + "." + o.Field, o.Value);
  for (const TSetting& s : Settings) SetPlainOption(s.Key, s.Value);
}

// One job of the run: its format, its job file and its filter.
struct TPlannedJob {
  TFormat Format;
  std::string FileName;
  std::unique_ptr<TExportFilter> Filter;
};

// Job files: with one format, Output itself (or <stem>.<ext> here); with several, or with "all",
// <Output or here>/<format>/<stem>.<ext>. Their filters are made, and nothing is written yet.
std::vector<TPlannedJob> PlanJobs(const std::vector<TFormat>& Formats, bool Several,
                                  const std::string& Output, const std::string& Stem) {
  std::vector<TPlannedJob> jobs;
  for (const TFormat& f : Formats) {
    TPlannedJob job{f, {}, nullptr};
    std::string file = Stem + "." + LowerExtension(*f.Class);
    if (!Several)
      job.FileName = Output.empty() ? file : Output;
    else
      job.FileName = ((Output.empty() ? fs::path(f.Token) : fs::path(Output) / f.Token) / file).string();
    job.Filter = f.Class->Create(job.FileName);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Creates the missing folders of the job files, and holds them while the export writes there.
void CreateFolders(const std::vector<TPlannedJob>& Jobs, TCreatedFolders& Folders) {
  for (const TPlannedJob& job : Jobs)
    if (fs::path dir = fs::path(job.FileName).parent_path(); !dir.empty()) Folders.Create(dir);
}

// A name as a message shows it, its line breaks as \n and \r.
std::string Printable(std::string_view Name) {
  std::string shown;
  for (char c : Name) {
    if (c == '\n')
      shown += "\\n";
    else if (c == '\r')
      shown += "\\r";
    else
      shown += c;
  }
  return shown;
}

std::string InputName(const std::string& Input) { return Input == "-" ? "standard input" : Input; }

// The names a job of the run writes, known before it starts: its job file, or for a writer of page
// files the names Folder + Prefix + page number + Suffix, the number in at least four digits
// (zero-padded to four).
struct TJobNames {
  std::string_view Token;
  std::string Input;     // the INPUT the job exports
  std::string FileName;  // the job file
  bool PageFiles = false;
  std::string Folder;  // with its last "/"; empty for the current folder
  std::string Prefix;
  std::string Suffix;
};

TJobNames NamesOf(const TPlannedJob& Job, const std::string& Input) {
  TJobNames names;
  names.Token = Job.Format.Token;
  names.Input = Input;
  names.FileName = Job.FileName;
  const auto* filter = dynamic_cast<const TVeltoFilter*>(Job.Filter.get());
  const std::string first = filter ? filter->PageFileOf(1) : std::string();
  if (first.empty()) return names;
  // Page 1 and page 2 differ in the last digit of the number: "...0001..." and "...0002...".
  const std::string second = filter->PageFileOf(2);
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin());
  if (at < 3 || at >= first.size() || first.compare(at - 3, 4, "0001") != 0 ||
      first.compare(at + 1, std::string::npos, second, at + 1) != 0)
    throw Exception(std::string(Job.Format.Token) + ": cannot tell how the page files are named from \"" +
                    Printable(first) + "\"");
  names.PageFiles = true;
  const std::string head = first.substr(0, at - 3);
  const std::size_t slash = head.rfind('/');
  names.Folder = slash == std::string::npos ? std::string() : head.substr(0, slash + 1);
  names.Prefix = head.substr(names.Folder.size());
  names.Suffix = first.substr(at + 1);
  return names;
}

// The page numbers below 2^31 that the page files Prefix + number + Suffix give Name: Found(Prefix,
// number) for each Prefix that Name can have (a page of prefix "a1", and page 10001 of prefix "a",
// are both "a10001").
template <class F>
void ForEachPageReading(std::string_view Name, std::string_view Suffix, F Found) {
  if (!Name.ends_with(Suffix)) return;
  const std::string_view rest = Name.substr(0, Name.size() - Suffix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[rest.size() - 1 - digits])))
    ++digits;
  for (std::size_t k = 4; k <= digits && k <= 10; ++k) {
    const std::string_view number = rest.substr(rest.size() - k);
    if (k > 4 && number[0] == '0') continue;
    std::int64_t page = 0;
    for (char c : number) page = page * 10 + (c - '0');
    if (page < 1 || page > INT32_MAX) continue;
    Found(rest.substr(0, rest.size() - k), static_cast<std::int32_t>(page));
  }
}

// A file a job writes, for messages: "page 10001 of a.json", "the job file of a.json".
std::string WhatOf(const TJobNames& Job, std::int32_t Page) {
  return (Page > 0 ? "page " + std::to_string(Page) : std::string("the job file")) + " of " +
         Printable(InputName(Job.Input));
}

[[noreturn]] void RaiseSameName(const TJobNames& A, std::int32_t PageOfA, const TJobNames& B,
                                std::int32_t PageOfB, const std::string& Name) {
  throw EUsage(std::string(A.Token) + ": " + Printable(InputName(A.Input)) + " and " +
               Printable(InputName(B.Input)) + " would both write \"" + Printable(Name) + "\" (" +
               WhatOf(A, PageOfA) + ", " + WhatOf(B, PageOfB) + "): rename one of them");
}

// A file of the run that would be written over the recording it exports, or another INPUT.
struct TInputFile {
  dev_t Device;
  ino_t Inode;
  std::string Name;
};

std::vector<TInputFile> InputFiles(const std::vector<std::string>& Inputs) {
  std::vector<TInputFile> files;
  for (const std::string& input : Inputs) {
    struct stat st = {};
    if ((input == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(input.c_str(), &st)) == 0)
      files.push_back({st.st_dev, st.st_ino, input});
  }
  return files;
}

const TInputFile* InputAt(const std::vector<TInputFile>& Inputs, const struct stat& St) {
  for (const TInputFile& input : Inputs)
    if (input.Device == St.st_dev && input.Inode == St.st_ino) return &input;
  return nullptr;
}

[[noreturn]] void RaiseInputWritten(const TJobNames& Job, const std::string& Name, const TInputFile& Input) {
  throw EUsage(std::string(Job.Token) + ": " + (Job.PageFiles ? "the page file \"" : "the job file \"") +
               Printable(Name) + "\" is the INPUT " + Printable(InputName(Input.Name)) +
               ": an export does not write over a recording; choose another -o");
}

// Refuses, as bad usage and before anything is written, the names a run cannot write: a name with
// a line break (the list of files written has one name a line), a name that two of its jobs would
// both write, and a file that is one of the INPUTs, by any name or link. The page files are known
// by their names' pattern: those of two jobs in one folder may meet (a.json's page 10001 and
// a1.json's page 1 are both a10001.htm), and the files of a folder that a pattern names are
// compared with the INPUTs. Files made after this check are not seen.
void CheckJobNames(const std::vector<TJobNames>& Jobs, const std::vector<std::string>& Inputs) {
  for (const TJobNames& job : Jobs) {
    const std::string written = job.PageFiles ? job.Folder + job.Prefix + job.Suffix : job.FileName;
    if (written.find_first_of("\n\r") != std::string::npos)
      throw EUsage(std::string(job.Token) + ": the file name \"" +
                   Printable(job.PageFiles ? job.Folder + job.Prefix + "0001" + job.Suffix : job.FileName) +
                   "\" holds a line break, which the list of files written (one name a line) cannot hold");
  }
  // The page files by folder and suffix, then by prefix; the job files by name.
  std::map<std::pair<std::string, std::string>, std::unordered_map<std::string, const TJobNames*>> pages;
  std::unordered_map<std::string, const TJobNames*> files;
  for (const TJobNames& job : Jobs) {
    if (!job.PageFiles) {
      if (auto [at, added] = files.emplace(job.FileName, &job); !added)
        RaiseSameName(*at->second, 0, job, 0, job.FileName);
      continue;
    }
    auto& group = pages[{job.Folder, job.Suffix}];
    if (auto [at, added] = group.emplace(job.Prefix, &job); !added)
      RaiseSameName(*at->second, 1, job, 1, job.Folder + job.Prefix + "0001" + job.Suffix);
  }
  for (const auto& [where, group] : pages)
    for (const auto& [prefix, job] : group) {
      // Prefix P + D, D digits from a non-zero one: page D0001 of P is page 1 of P + D.
      for (std::size_t k = 1; k <= 6 && k <= prefix.size(); ++k) {
        const char c = prefix[prefix.size() - k];
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        if (c == '0') continue;
        const std::int64_t page = std::stoll(prefix.substr(prefix.size() - k)) * 10000 + 1;
        if (page > INT32_MAX) continue;
        if (auto at = group.find(prefix.substr(0, prefix.size() - k)); at != group.end())
          RaiseSameName(*at->second, static_cast<std::int32_t>(page), *job, 1,
                        where.first + prefix + "0001" + where.second);
      }
    }
  for (const auto& [name, job] : files) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (const auto& [where, group] : pages)
      if (where.first == folder)
        // Plain references for the lambda: clang before 16 cannot capture structured bindings.
        ForEachPageReading(
            std::string_view(name).substr(folder.size()), where.second,
            [&, &group = group, &job = job, &name = name](std::string_view Prefix, std::int32_t Page) {
              if (auto at = group.find(std::string(Prefix)); at != group.end())
                RaiseSameName(*job, 0, *at->second, Page, name);
            });
  }

  const std::vector<TInputFile> inputs = InputFiles(Inputs);
  if (inputs.empty()) return;
  for (const auto& [name, job] : files) {
    struct stat st = {};
    if (::stat(name.c_str(), &st) == 0)
      if (const TInputFile* input = InputAt(inputs, st)) RaiseInputWritten(*job, name, *input);
  }
  std::set<std::string> folders;
  for (const auto& [where, group] : pages) folders.insert(where.first);
  for (const std::string& folder : folders) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) continue;  // not there yet, or not to be read: its files are not the INPUTs
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      const TJobNames* job = nullptr;
      for (const auto& [where, group] : pages)
        if (!job && where.first == folder)
          ForEachPageReading(name, where.second, [&, &group = group](std::string_view Prefix, std::int32_t) {
            if (auto at = group.find(std::string(Prefix)); at != group.end()) job = at->second;
          });
      if (!job) continue;
      // Only a link, or a file of an INPUT's inode, needs a look at what the name holds.
      if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN &&
          std::none_of(inputs.begin(), inputs.end(),
                       [&](const TInputFile& i) { return i.Inode == entry->d_ino; }))
        continue;
      const std::string path = folder + std::string(name);
      struct stat st = {};
      if (::stat(path.c_str(), &st) == 0)
        if (const TInputFile* input = InputAt(inputs, st)) RaiseInputWritten(*job, path, *input);
    }
  }
}

// A job file that reaches standard output, which is -o - only where the command sees it whole.
void RefuseStandardOutputJobFiles(const std::vector<TPlannedJob>& Plans) {
  std::vector<std::string> files;
  for (const TPlannedJob& plan : Plans) files.push_back(plan.FileName);
  if (std::string problem = StandardOutputJobFileProblem(files); !problem.empty()) throw EUsage(problem);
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

// The threads of one export: the filters able to use them take them at StartJob.
void UseThreads(std::vector<TPlannedJob>& Plans, unsigned Threads) {
  for (TPlannedJob& plan : Plans)
    if (auto* filter = dynamic_cast<TVeltoFilter*>(plan.Filter.get())) filter->SetThreads(Threads);
}

// Plays Source through the planned jobs, lists the files written and reports failures. Returns the
// exit status.
int Export(TRecordingSource& Source, std::vector<TPlannedJob>& Plans, bool Progress, unsigned Threads) {
  RefuseStandardOutputJobFiles(Plans);
  std::vector<TDriverJob> jobs;
  for (TPlannedJob& plan : Plans) jobs.emplace_back().Filter = plan.Filter.get();
  UseThreads(Plans, Threads);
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
      Error(Shown(std::string(plan.Format.Token) + ": " + job.Error));
      status = 1;
    }
    if (auto* filter = dynamic_cast<const TVeltoFilter*>(plan.Filter.get()); filter && job.Finished)
      for (const std::string& w : filter->Warnings()) Warning(Shown(plan.FileName + ": " + w));
    // A filter of another kind tells no files: its job file is its output.
    if (job.Finished && !dynamic_cast<const TVeltoFilter*>(plan.Filter.get())) ListFile(plan.FileName);
    const TModuleFormat* format = FindModuleFormat(*plan.Format.Class);
    if (job.Finished && format && !format->Format.NoPagesWarning.empty() && driver.PagesWithRuns() == 0)
      Warning(Shown(plan.FileName + ": " + std::string(format->Format.NoPagesWarning)));
  }
  std::cout << std::flush;
  if (!std::cout) {
    // The files were written, but the caller cannot learn which.
    Error("cannot write the list of files to standard output");
    status = std::max(status, 1);
  }
  if (!inputError.empty()) {
    Error(Shown(inputError));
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

// The recording, opened for an export with Threads.
std::unique_ptr<TRecordingSource> OpenForExport(const std::string& Input, const TOptionRules& Rules,
                                                unsigned Threads) {
  std::unique_ptr<TRecordingSource> source = OpenRecording(Input, &Rules, TTextEncoding::Utf8, Threads);
  // A recording file is read on a thread of its own while the pages are exported. Standard input
  // is read as the export goes: its writer may never finish once every job has failed.
  std::error_code ec;
  if (Input != "-" && fs::is_regular_file(Input, ec))
    source = std::make_unique<TReadAheadSource>(std::move(source));
  return source;
}

std::string StemOf(const std::string& Input) {
  std::string stem = Input == "-" ? "report" : fs::path(Input).stem().string();
  return stem.empty() ? "report" : stem;
}

// Whether Key names an option of yes or no.
bool OptionExists(const std::string& Key) {
  try {
    CheckOption(Key, "yes");
    return true;
  } catch (const EOptionError&) {
    return false;
  }
}

bool IsNo(std::string_view Value) {
  for (std::string_view no : {"false", "no", "off", "0"})
    if (SameText(Value, no)) return true;
  return false;
}

// What each export of a run shares: its formats, its options, where its files go.
struct TExportPlan {
  std::vector<TFormat> Formats;
  bool Several = false;  // a folder for each format
  std::vector<TSetting> Settings;
  unsigned Threads = 1;
  bool Progress = false;
  bool PagesByJobFile = false;  // page files named after the job file, whatever the options
};

// Exports one recording. Output: with one format the job file (empty: <stem>.<ext> here), with
// several the folder of the formats' folders.
int ExportRecording(const std::string& Input, const std::string& Output, const TExportPlan& Plan) {
  TCreatedFolders folders;  // declared first: it outlives the jobs whose files are in its folders
  std::optional<TFontWarmer> fonts;
  if (!InWorker()) fonts.emplace();  // a worker's fonts were warmed by the command
  const TOptionRules rules = RecordingOptionRules();
  std::unique_ptr<TRecordingSource> source = OpenForExport(Input, rules, Plan.Threads);
  if (fonts) fonts->Warm(source->Header());
  ApplyOptions(source->Header(), Plan.Settings);
  if (Plan.PagesByJobFile)
    for (const TFormat& f : Plan.Formats)
      if (std::string key = std::string(f.Token) + ".usefilename"; OptionExists(key)) SetOption(key, "yes");
  std::vector<TPlannedJob> plans = PlanJobs(Plan.Formats, Plan.Several, Output, StemOf(Input));
  // The command checked a batch's names before its workers started; -o - writes a file of its own.
  if (!InWorker() && !OutputIsFile) {
    std::vector<TJobNames> names;
    for (const TPlannedJob& plan : plans) names.push_back(NamesOf(plan, Input));
    CheckJobNames(names, {Input});
  }
  CreateFolders(plans, folders);
  return Export(*source, plans, Plan.Progress, Plan.Threads);
}

// The exit status of an export, from the exception that ended it.
int StatusOf(const std::function<int()>& Run) {
  try {
    return Run();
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
int ExportBatch(const std::vector<std::string>& Inputs, const std::string& Output, TExportPlan Plan,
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
  Plan.Progress = false;
  auto outputOf = [&](const std::string& Input) {
    if (Plan.Several) return Output;
    return (fs::path(Output) / (StemOf(Input) + "." + LowerExtension(*Plan.Formats[0].Class))).string();
  };
  // Every name the workers will write is checked here, once, with the page files named as the
  // workers name them.
  for (const TFormat& f : Plan.Formats)
    if (std::string key = std::string(f.Token) + ".usefilename"; OptionExists(key)) SetOption(key, "yes");
  std::vector<TJobNames> names;
  for (const std::string& input : Inputs)
    for (const TPlannedJob& plan : PlanJobs(Plan.Formats, Plan.Several, outputOf(input), StemOf(input)))
      names.push_back(NamesOf(plan, input));
  CheckJobNames(names, Inputs);
  TCreatedFolders folders;  // the workers find them; those left empty go at the end
  if (!Output.empty()) folders.Create(Output);
  if (Plan.Several)
    for (const TFormat& f : Plan.Formats)
      folders.Create(Output.empty() ? fs::path(f.Token) : fs::path(Output) / f.Token);
  WarmFontsOf(Inputs[0]);
  std::cout << std::flush;
  auto task = [&](std::size_t i) {
    WorkerInput = Inputs[i];
    return StatusOf([&] { return ExportRecording(Inputs[i], outputOf(Inputs[i]), Plan); });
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
  if (!Line.Formats.empty()) return ParseFormats(Line.Formats, All);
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
int ExportToStandardOutput(const std::string& Input, const TExportPlan& Plan) {
  OutputIsFile = true;
  TStandardOutputJob job(StemOf(Input) + "." + LowerExtension(*Plan.Formats[0].Class));
  const int status = ExportRecording(Input, job.FileName(), Plan);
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
    TCreatedFolders folders;
    std::vector<TSetting> settings = ParseSettings(Line.Sets);
    const TOptionRules rules = RecordingOptionRules();
    auto source = OpenRecordingDocument(std::string(SampleReport()), "the built-in sample report", &rules,
                                        TTextEncoding::Utf8);
    ApplyOptions(source->Header(), settings);
    std::vector<TFormat> formats = RegisteredFormats();
    if (formats.empty()) throw Exception("no format is registered");
    std::vector<TPlannedJob> plans =
        PlanJobs(formats, true, Line.DemoDir.empty() ? "velto-demo" : Line.DemoDir, "sample");
    std::vector<TJobNames> names;
    for (const TPlannedJob& plan : plans) names.push_back(NamesOf(plan, "the built-in sample report"));
    CheckJobNames(names, {});
    CreateFolders(plans, folders);
    return Export(*source, plans, progress, jobs);
  }
  if (Line.Inputs.empty())
    throw EUsage("no INPUT: name a recording (.json or .jsonl), or - for standard input");
  TExportPlan plan;
  bool toStandardOutput = false;
  try {
    bool all = false;
    plan.Formats = ChooseFormats(Line, all);
    plan.Several = all || plan.Formats.size() > 1;
    toStandardOutput = ToStandardOutput(Line, plan.Formats);
  } catch (const EUsage&) {
    CheckInputsExist(Line.Inputs);  // a missing input is the first thing to fix
    throw;
  }
  plan.Settings = ParseSettings(Line.Sets);
  plan.Threads = jobs;
  plan.Progress = progress;
  if (Line.Inputs.size() > 1) return ExportBatch(Line.Inputs, Line.Output, std::move(plan), jobs);
  if (toStandardOutput) return ExportToStandardOutput(Line.Inputs[0], plan);
  if (plan.Formats.size() == 1 && !plan.Several)
    if (std::string problem = SilentPictureJobFileProblem(std::string(plan.Formats[0].Token), Line.Output);
        !problem.empty())
      throw EUsage(problem);
  return ExportRecording(Line.Inputs[0], Line.Output, plan);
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
