// Speed of the RTF and CSS2 writers on a ledger: A4 pages of 60 lines of 5 runs (date, account,
// description, debit, credit) in three fonts, amounts right-aligned, every fifth line shaded.
// Reported as runs per second of wall time (items_per_second), the whole job included: capture and
// measuring, line grouping, replay and writing. The capture-only row is the base filter alone, which
// writes nothing of the runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_dir.h"
#include "core/velto_filter.h"
#include "formats/rtf/rtf_filter.h"
#include "formats/web/css2_filter.h"

namespace velto {
namespace {

constexpr int PagesPerJob = 10;
constexpr int LinesPerPage = 60;
constexpr int RunsPerLine = 5;

struct TLedger {
  TFont Code, Text, Amount, Negative;
  TLedger() {
    Code.Name = "Courier New";
    Code.Size = 9;
    Text.Name = "Times New Roman";
    Text.Size = 10;
    Amount.Name = "Arial";
    Amount.Size = 9;
    Negative = Amount;
    Negative.Color = clRed;
  }

  void Run(TExportFilter& Filter) const {
    Filter.Start(2100, 2970, Text);
    for (int p = 0; p < PagesPerJob; ++p) {
      Filter.NewPage();
      for (int l = 0; l < LinesPerPage; ++l) {
        const double y = 150 + l * 44;
        const TColor shade = l % 5 == 4 ? clSilver : clWhite;
        const int n = p * LinesPerPage + l;
        Filter.TextOut(150, y, Code, shade, taLeftJustify, "2026-12-" + std::to_string(10 + l % 20));
        Filter.TextOut(420, y, Code, shade, taLeftJustify, std::to_string(4000 + n % 97));
        Filter.TextOut(650, y, Text, shade, taLeftJustify, n % 3 ? "Office supplies" : "Travel {client}");
        std::string amount = std::to_string(100 + n * 7 % 9000);
        amount += ".25";
        Filter.TextOut(1600, y, Amount, shade, taRightJustify, amount);
        std::string balance(1, '-');
        balance += std::to_string(n * 13 % 5000);
        balance += ".80";
        Filter.TextOut(1950, y, n % 4 ? Amount : Negative, shade, taRightJustify, balance);
      }
      Filter.EndPage();
    }
    Filter.Finish();
  }
};

template <class TFilter>
void BM_Ledger(benchmark::State& State) {
  TBenchDir dir;
  TLedger ledger;
  for (auto _ : State) {
    TFilter filter(dir.File("ledger.out"));
    ledger.Run(filter);
  }
  State.SetItemsProcessed(State.iterations() * PagesPerJob * LinesPerPage * RunsPerLine);
}

BENCHMARK(BM_Ledger<TVeltoFilter>)->Name("CaptureOnly")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ledger<TRTFFilter>)->Name("RTF")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ledger<TCSS2Filter>)->Name("CSS2")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velto
