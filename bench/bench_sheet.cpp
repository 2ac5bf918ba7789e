// The three worksheet writers on a ledger-like report: A4 pages of 60 lines, each line five runs in
// Arial 10, Arial 10 bold, Times New Roman 12, Arial 10 and Courier New 9. Whole jobs through the
// engine calls (capture, measuring, line grouping, the writer), in runs per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"

namespace velto {
namespace {

constexpr int LinesPerPage = 60;
constexpr int RunsPerLine = 5;

// A column's place and look; its text comes from TLedger::Texts. Font points into the TLedger that
// RunLedger holds for the whole benchmark.
struct TLedgerRun {
  double X;
  const TFont* Font;
  TAlignment Alignment;
};

struct TLedger {
  TFont Plain, Bold, Times, Courier;
  std::vector<std::string> Texts;  // one per run of a page
  // Texts is filled line by line in column order, which the index in RunLedger relies on. Plain
  // keeps TFont's defaults.
  TLedger() {
    Bold.Style = {TFontStyle::fsBold};
    Times.Name = "Times New Roman";
    Times.Size = 12;
    Courier.Name = "Courier New";
    Courier.Size = 9;
    for (int l = 0; l < LinesPerPage; ++l) {
      Texts.push_back("2026-12-" + std::to_string(l % 28 + 1));
      Texts.push_back("INV-" + std::to_string(10000 + l));
      Texts.push_back("Office supplies and sundry items " + std::to_string(l));
      Texts.push_back(std::to_string(l * 37 % 1000) + "." + std::to_string(l % 10) + "0");
      Texts.push_back("Acct " + std::to_string(4000 + l % 50));
    }
  }
};

// The process id separates concurrent runs, and the extension separates the three writers within
// one.
std::string BenchFile(const char* Extension) {
  return (std::filesystem::temp_directory_path() /
          ("velto-bench-" + std::to_string(::getpid()) + "." + Extension))
      .string();
}

// Runs the same job through any filter type that takes a file name. Every page repeats the same
// 300 texts, and a new filter overwrites the file in each iteration.
template <class TFilter>
void RunLedger(benchmark::State& State, const char* Extension) {
  const int pages = static_cast<int>(State.range(0));
  TLedger ledger;
  const TLedgerRun columns[RunsPerLine] = {{100, &ledger.Plain, taLeftJustify},
                                           {350, &ledger.Bold, taLeftJustify},
                                           {700, &ledger.Times, taLeftJustify},
                                           {1500, &ledger.Plain, taRightJustify},
                                           {1650, &ledger.Courier, taCenter}};
  const std::string file = BenchFile(Extension);
  for (auto _ : State) {
    TFilter filter(file);
    filter.Start(2100, 2970, ledger.Plain);
    for (int p = 0; p < pages; ++p) {
      filter.NewPage();
      for (int l = 0; l < LinesPerPage; ++l)
        for (int c = 0; c < RunsPerLine; ++c)
          filter.TextOut(columns[c].X, 150 + l * 45.0, *columns[c].Font, clWhite, columns[c].Alignment,
                         ledger.Texts[static_cast<std::size_t>(l * RunsPerLine + c)]);
      filter.EndPage();
    }
    filter.Finish();
  }
  // Removed only after the loop, when the last filter has been destroyed.
  std::filesystem::remove(file);
  // The counts are for one job, 250 * 60 * 5 = 75000 runs, because kIsIterationInvariantRate
  // multiplies by the iterations itself. Multiplying here too would inflate the rates.
  const double runs = static_cast<double>(pages) * LinesPerPage * RunsPerLine;
  State.counters["runs/s"] = benchmark::Counter(runs, benchmark::Counter::kIsIterationInvariantRate);
  State.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

// 250 pages: 15000 rows, within the 16384 rows an Excel sheet holds.
void BM_XLS(benchmark::State& State) { RunLedger<TXLSFilter>(State, "xls"); }
void BM_WK1(benchmark::State& State) { RunLedger<TWK1Filter>(State, "wk1"); }
void BM_WQ1(benchmark::State& State) { RunLedger<TWQ1Filter>(State, "wq1"); }
// Arg is the page count RunLedger reads through State.range(0). The three writers get the same 250
// pages, so their rates compare directly.
BENCHMARK(BM_XLS)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WK1)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WQ1)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velto
