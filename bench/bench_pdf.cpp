// The PDF writer on a ledger-like report: 100 A4 pages of 60 lines, each line five runs in four
// faces, driven through the engine's calls into a temporary file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/pdf/pdf_filter.h"
#include "platform/classlib/streams.h"

namespace {

using namespace velto;

// A run ready to draw. Font is borrowed from the fonts array in BM_PDFLedger, which must outlive
// the runs.
struct TLedgerRun {
  double X;
  double Y;
  std::string Text;
  const TFont* Font;
};

TFont MakeFont(const char* Name, int Size, bool Bold) {
  TFont f;
  f.Name = Name;
  f.Size = Size;
  if (Bold) f.Style.Include(TFontStyle::fsBold);
  return f;
}

// All runs are built before the loop, so number formatting stays out of the timing. Each iteration
// writes the whole 100-page file again at the same path.
void BM_PDFLedger(benchmark::State& State) {
  constexpr int Pages = 100;
  constexpr int Lines = 60;
  const TFont fonts[] = {MakeFont("Arial", 10, false), MakeFont("Arial", 10, true),
                         MakeFont("Times New Roman", 12, false), MakeFont("Courier New", 9, false)};
  std::vector<std::vector<TLedgerRun>> pages(Pages);
  for (int p = 0; p < Pages; ++p)
    for (int l = 0; l < Lines; ++l) {
      const double y = 150 + l * 45;
      const int entry = p * Lines + l + 1;
      pages[p].push_back({150, y, "Entry " + std::to_string(entry), &fonts[0]});
      // Parentheses delimit strings in PDF syntax, so this column is more than plain letters and
      // digits. Entry 100 gives "Account (1003)".
      pages[p].push_back({550, y, "Account (" + std::to_string(1000 + entry % 97) + ")", &fonts[1]});
      pages[p].push_back({950, y, "Supplies and services", &fonts[2]});
      pages[p].push_back({1500, y, std::to_string(entry * 37 % 10000) + ".50", &fonts[3]});
      pages[p].push_back({1800, y, "EUR", &fonts[3]});
    }
  // The process id keeps benchmarks running at the same time from writing to one file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("bench_pdf_" + std::to_string(::getpid()) + ".pdf"))
          .string();
  const TFont reportFont;
  std::int64_t bytes = 0;
  for (auto _ : State) {
    TPDFFilter filter(file);
    filter.Start(2100, 2970, reportFont);
    for (const auto& page : pages) {
      filter.NewPage();
      for (const TLedgerRun& run : page)
        filter.TextOut(run.X, run.Y, *run.Font, clWhite, taLeftJustify, run.Text);
      filter.EndPage();
    }
    filter.Finish();
    // The size is taken after Finish, and the last iteration's value is the one reported.
    bytes = FileSizeOf(file);
  }
  DeleteFile(file);
  // The 5 is the number of push_back calls per line above and must change with them.
  State.counters["runs/s"] = benchmark::Counter(static_cast<double>(State.iterations()) * Pages * Lines * 5,
                                                benchmark::Counter::kIsRate);
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * Pages, benchmark::Counter::kIsRate);
  State.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PDFLedger)->Unit(benchmark::kMillisecond);

}  // namespace
