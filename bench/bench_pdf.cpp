// The PDF writer on a ledger-like report: 100 A4 pages of 60 lines, each line five runs in four
// faces, driven through the engine's calls into a temporary file, uncompressed and compressed (on
// one thread and on four), in the standard fonts, with every font embedded and tagged; on pages
// that each show the same logo, and on pages that each mark an outline entry, with the memory the
// job takes at its peak.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// The ledger, every font embedded (pdf.embedfonts) or none, tagged (pdf.tagged) or not.
void PDFLedger(benchmark::State& State, bool EmbedFonts, bool Tagged = false) {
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
      pages[p].push_back({550, y, "Account (" + std::to_string(1000 + entry % 97) + ")", &fonts[1]});
      pages[p].push_back({950, y, "Supplies and services", &fonts[2]});
      pages[p].push_back({1500, y, std::to_string(entry * 37 % 10000) + ".50", &fonts[3]});
      pages[p].push_back({1800, y, "EUR", &fonts[3]});
    }
  const std::string file =
      (std::filesystem::temp_directory_path() / ("bench_pdf_" + std::to_string(::getpid()) + ".pdf"))
          .string();
  const TFont reportFont;
  std::int64_t bytes = 0;
  TPDFFilterOptions& options = PDFFilterOptions();
  const bool saved = options.Compress;
  options.Compress = State.range(0) != 0;
  options.EmbedFonts = EmbedFonts;
  options.Tagged = Tagged;
  for (auto _ : State) {
    TPDFFilter filter(file);
    filter.SetThreads(static_cast<unsigned>(State.range(1)));
    filter.Start(2100, 2970, reportFont);
    for (const auto& page : pages) {
      filter.NewPage();
      for (const TLedgerRun& run : page)
        filter.TextOut(run.X, run.Y, *run.Font, clWhite, taLeftJustify, run.Text);
      filter.EndPage();
    }
    filter.Finish();
    bytes = FileSizeOf(file);
  }
  options.Compress = saved;
  options.EmbedFonts = false;
  options.Tagged = false;
  DeleteFile(file);
  State.counters["runs/s"] = benchmark::Counter(static_cast<double>(State.iterations()) * Pages * Lines * 5,
                                                benchmark::Counter::kIsRate);
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * Pages, benchmark::Counter::kIsRate);
  State.counters["file_bytes"] = static_cast<double>(bytes);
}
void BM_PDFLedger(benchmark::State& State) { PDFLedger(State, false); }
BENCHMARK(BM_PDFLedger)
    ->ArgNames({"compress", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({1, 2})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Every run drawn through the embedded faces' glyphs, the subsets made at the end.
void BM_PDFLedgerEmbedded(benchmark::State& State) { PDFLedger(State, true); }
BENCHMARK(BM_PDFLedgerEmbedded)->ArgNames({"compress", "threads"})->Args({1, 1})->Unit(benchmark::kMillisecond);
// A structure element for every run, line and row, and the marks in the content.
void BM_PDFLedgerTagged(benchmark::State& State) { PDFLedger(State, false, true); }
BENCHMARK(BM_PDFLedgerTagged)->ArgNames({"compress", "threads"})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

// A field of /proc/self/status in kibibytes (VmRSS, VmHWM).
double StatusKiB(const std::string& Field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(Field + ":", 0) == 0) return std::stod(line.substr(Field.size() + 1));
  return 0;
}

// The argument's number of pages, each showing the logo of the tests (a PNG with transparency) and
// a line of text. Prints the file's bytes, the images in it (one, however many pages), and how far
// the process's resident memory rose above where it stood when the job began, at its peak.
void BM_PDFLogoPages(benchmark::State& State) {
  const int pages = static_cast<int>(State.range(0));
  const TPicture logo = TPicture::FromFile(VELTO_LOGO_PNG);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("bench_pdf_logo_" + std::to_string(::getpid()) + ".pdf")).string();
  const TFont font = MakeFont("Arial", 10, false);
  double rise = 0;
  std::int64_t bytes = 0;
  for (auto _ : State) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from here
    const double before = StatusKiB("VmRSS");
    TPDFFilter filter(file);
    filter.Start(2100, 2970, font);
    for (int p = 0; p < pages; ++p) {
      filter.NewPage();
      filter.PictureOut(100, 100, 480, 240, logo);
      filter.TextOut(700, 120, font, clWhite, taLeftJustify, "Page " + std::to_string(p + 1));
      filter.EndPage();
    }
    filter.Finish();
    rise = StatusKiB("VmHWM") - before;
    bytes = FileSizeOf(file);
  }
  std::ifstream in(file, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t images = 0;
  for (std::size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at + 1))
    ++images;
  DeleteFile(file);
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * pages, benchmark::Counter::kIsRate);
  State.counters["file_bytes"] = static_cast<double>(bytes);
  State.counters["image_objects"] = static_cast<double>(images);
  State.counters["peak_rise_KiB"] = rise;
}
BENCHMARK(BM_PDFLogoPages)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first argument's number of pages of one line each; with the second argument 1, each page
// marks an outline entry (levels 1, 2, 3 in turn), with 0 none: what the outline adds to the time,
// the file and the memory at its peak.
void BM_PDFOutlinePages(benchmark::State& State) {
  const int pages = static_cast<int>(State.range(0));
  const bool marked = State.range(1) != 0;
  const std::string file =
      (std::filesystem::temp_directory_path() / ("bench_pdf_outline_" + std::to_string(::getpid()) + ".pdf"))
          .string();
  const TFont font = MakeFont("Arial", 10, false);
  double rise = 0;
  std::int64_t bytes = 0;
  for (auto _ : State) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from here
    const double before = StatusKiB("VmRSS");
    TPDFFilter filter(file);
    filter.Start(2100, 2970, font);
    for (int p = 0; p < pages; ++p) {
      filter.NewPage();
      const std::string title = "Section " + std::to_string(p + 1);
      if (marked) filter.OutlineOut(120, 1 + p % 3, title);
      filter.TextOut(100, 120, font, clWhite, taLeftJustify, title);
      filter.EndPage();
    }
    filter.Finish();
    rise = StatusKiB("VmHWM") - before;
    bytes = FileSizeOf(file);
  }
  DeleteFile(file);
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * pages, benchmark::Counter::kIsRate);
  State.counters["file_bytes"] = static_cast<double>(bytes);
  State.counters["peak_rise_KiB"] = rise;
}
BENCHMARK(BM_PDFOutlinePages)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
