// The HTML table writer on a long report with the same logo, a shaded band and rules on every
// page: pages per second, and the memory the process holds (resident set) after the first 1,000
// pages and after the last, which stays flat: the logo is one file written once, and nothing of a
// page is kept after it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_dir.h"
#include "formats/web/html_filter.h"
#include <velto/picture.h>

namespace velto {
namespace {

// The resident set of the process, in kilobytes.
double ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
}

void BM_HTMLPagesWithOneLogo(benchmark::State& State) {
  const int pages = static_cast<int>(State.range(0));
  const TPicture logo = TPicture::FromFile(VELTO_BENCH_DATA "/logo.png", "Velto logo");
  TFont font;
  font.Name = "Arial";
  font.Size = 10;
  double afterFirst = 0, afterLast = 0;
  for (auto _ : State) {
    TBenchDir dir;
    THTMLFilter filter(dir.File("report.htm"));
    filter.OnFileWritten = [](const std::string&) {};
    filter.Start(2100, 2970, font);
    for (int p = 0; p < pages; ++p) {
      filter.NewPage();
      filter.PictureOut(100, 100, 480, 240, logo);
      filter.BoxOut(100, 500, 1900, 80, 0x64381F, {0, clBlack});
      for (int l = 0; l < 20; ++l) {
        filter.TextOut(150, 620 + l * 80, font, clWhite, taLeftJustify, "Line of the report");
        filter.LineOut(100, 690 + l * 80, 2000, 690 + l * 80, {2, clSilver});
      }
      filter.EndPage();
      if (p == 999) afterFirst = ResidentKb();
    }
    filter.Finish();
    afterLast = ResidentKb();
  }
  State.SetItemsProcessed(State.iterations() * pages);
  State.counters["rss_kb_after_1000_pages"] = afterFirst;
  State.counters["rss_kb_after_last_page"] = afterLast;
}
BENCHMARK(BM_HTMLPagesWithOneLogo)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace velto
