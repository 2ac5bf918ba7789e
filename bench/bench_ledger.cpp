// The ledger workload through each writer at the library level: engine calls straight into the
// filter, output to files, nothing read. One iteration is one whole job; run with
// --benchmark_repetitions for medians. Own flags, before Google Benchmark's:
//   --out=DIR        keep each format's files in DIR/<format>/ (a temporary folder otherwise)
//   --recording=FILE also time reading FILE through the recording reader, without any filter
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ledger_workload.h"
#include <velto/filter_library.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

struct TLedgerFormat {
  const char* Name;        // our name in the benchmark's name
  const char* Folder;      // the output folder's name
  const char* FilterName;  // the registry's name
  const char* JobFile;
  int Pages;
  const char* PixelFormat;  // for the image writers
  bool AllThreads = false;  // the job may use every processor this program may run on
};

const TLedgerFormat LedgerFormats[] = {
    {"html", "html", "HTML File", "ledger.htm", 1000, nullptr},
    {"css2", "css2", "CSS2 File", "ledger.htm", 1000, nullptr},
    {"rtf", "rtf", "RTF File", "ledger.rtf", 1000, nullptr},
    {"pdf", "pdf", "Adobe PDF File", "ledger.pdf", 1000, nullptr},
    {"pdf", "pdf10000", "Adobe PDF File", "ledger.pdf", 10000, nullptr},
    {"xls", "xls", "Excel File", "ledger.xls", 250, nullptr},
    {"xlsx", "xlsx", "Excel Workbook", "ledger.xlsx", 250, nullptr},
    {"xlsx", "xlsx1000", "Excel Workbook", "ledger.xlsx", 1000, nullptr},
    {"wk1", "wk1", "Lotus 123 File", "ledger.wk1", 1000, nullptr},
    {"wq1", "wq1", "Quattro File", "ledger.wq1", 500, nullptr},  // a Quattro sheet ends at row 32,768
    {"bmp", "bmp", "Bitmap File", "ledger.bmp", 100, "24"},
    {"bmp8", "bmp8", "Bitmap File", "ledger.bmp", 100, "8"},
    {"jpeg", "jpeg", "JPEG File", "ledger.jpg", 100, "24"},
    {"bmp", "bmp-threads", "Bitmap File", "ledger.bmp", 100, "24", true},
    {"jpeg", "jpeg-threads", "JPEG File", "ledger.jpg", 100, "24", true},
};

// The processors this program may run on.
unsigned Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

std::filesystem::path OutputRoot;

const std::vector<ledger_run>& RunsOf(int Pages) {
  static std::map<int, std::vector<ledger_run>> cache;
  auto it = cache.find(Pages);
  if (it == cache.end()) it = cache.emplace(Pages, LedgerRuns(Pages)).first;
  return it->second;
}

void ExportLedger(benchmark::State& State, const TLedgerFormat& Format) {
  const std::vector<ledger_run>& runs = RunsOf(Format.Pages);
  const TExportFilterClass* filterClass = ExportFilterLibrary.FindByName(Format.FilterName);
  if (!filterClass) {
    State.SkipWithError("the filter is not registered");
    return;
  }
  SetOption("pdf.creationdate", "20261222");
  // The peers write uncompressed PDF and text cells: so do these rows (bench/pdf_compression.py
  // and the -j rows of run_bench.py measure the compressed PDF).
  SetOption("pdf.compress", "no");
  SetOption("xlsx.numbers", "no");
  SetOption("xlsx.columns", "order");
  if (Format.PixelFormat) {
    SetOption("bmp.pixelformat", Format.PixelFormat);
    SetOption("jpeg.pixelformat", Format.PixelFormat);
  }
  const std::filesystem::path dir = OutputRoot / Format.Folder;
  std::filesystem::create_directories(dir);
  const std::string job = (dir / Format.JobFile).string();
  for (auto _ : State) {
    // Every job writes into an empty folder, as the command and the peers do: overwriting the
    // files of the last repetition would time the system freeing them.
    State.PauseTiming();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    State.ResumeTiming();
    auto filter = filterClass->Create(job);
    if (Format.AllThreads) filter->SetThreads(Processors());
    PlayLedger(*filter, runs);
  }
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * Format.Pages, benchmark::Counter::kIsRate);
  State.counters["runs/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * Format.Pages * LEDGER_RUNS_PER_PAGE,
                         benchmark::Counter::kIsRate);
}

// Reads the recording FileName with Threads parsing its pages (a document's; a stream has one).
void ReadRecording(benchmark::State& State, const std::string& FileName, unsigned Threads) {
  std::int64_t runs = 0;
  for (auto _ : State) {
    auto source = OpenRecording(FileName, nullptr, TTextEncoding::Windows1252, Threads);
    TRecordingPage page;
    runs = 0;
    while (source->NextPage(page)) runs += static_cast<std::int64_t>(page.Runs.size());
  }
  State.counters["runs/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * runs, benchmark::Counter::kIsRate);
}

struct TTempRoot {
  std::filesystem::path Path;
  ~TTempRoot() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
};

}  // namespace
}  // namespace velto

int main(int argc, char** argv) {
  using namespace velto;
  std::string recording;
  TTempRoot temp;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--out=", 6) == 0)
      OutputRoot = argv[i] + 6;
    else if (std::strncmp(argv[i], "--recording=", 12) == 0)
      recording = argv[i] + 12;
    else
      rest.push_back(argv[i]);
  }
  if (OutputRoot.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-ledger-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("Cannot make a folder for the benchmark: " + pattern);
    OutputRoot = temp.Path = pattern;
  }
  for (const TLedgerFormat& format : LedgerFormats)
    benchmark::RegisterBenchmark(("Ledger/" + std::string(format.Name) + "/" + std::to_string(format.Pages) +
                                  (format.AllThreads ? "/threads:" + std::to_string(Processors()) : ""))
                                     .c_str(),
                                 [&format](benchmark::State& s) { ExportLedger(s, format); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  if (!recording.empty()) {
    benchmark::RegisterBenchmark("ReadRecording",
                                 [recording](benchmark::State& s) { ReadRecording(s, recording, 1); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The pages of a document parsed on every processor this process may run on.
    cpu_set_t set;
    const unsigned processors =
        sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
    benchmark::RegisterBenchmark(("ReadRecording/threads:" + std::to_string(processors)).c_str(),
                                 [recording, processors](benchmark::State& s) {
                                   ReadRecording(s, recording, processors);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
