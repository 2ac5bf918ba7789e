// Page pictures per second: an A4 ledger page of 60 lines and 5 runs a line (Arial 10, Arial 10
// bold, Times New Roman 12, Courier New 9, every fifth line on a coloured background), drawn and
// saved as an 8-bit and a 24-bit bitmap, as a JPEG image and as an 8-bit and a 24-bit PNG image;
// drawn alone, without saving; and the drawn page compressed as PNG with each of the settings
// TPNGImage was chosen among, with the size of each file; and the drawn page with a logo, a band
// and a rule.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/page_picture.h"
#include "formats/image/png_filter.h"
#include "platform/classlib/png_image.h"
#include "platform/classlib/streams.h"
#include "platform/classlib/units.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

struct TLedgerRun {
  double X, Y;
  const TFont* Font;
  TColor Background;
  TAlignment Alignment;
  std::string Text;
};

struct TLedger {
  TFont Arial, ArialBold, Times, Courier;
  std::vector<TLedgerRun> Runs;

  TLedger() {
    ArialBold.Style.Include(TFontStyle::fsBold);
    Times.Name = "Times New Roman";
    Times.Size = 12;
    Courier.Name = "Courier New";
    Courier.Size = 9;
    for (int line = 0; line < 60; ++line) {
      const double y = 150 + line * 45;
      const TColor band = line % 5 == 0 ? TColor{0xF0E0D0} : clWhite;
      const std::string n = std::to_string(1000 + line * 37);
      Runs.push_back({100, y, &Courier, band, taLeftJustify, "2026-12-" + std::to_string(10 + line % 20)});
      Runs.push_back({380, y, &Arial, band, taLeftJustify, "Invoice " + n + " Smith & Sons\tnet 30"});
      Runs.push_back({1050, y, &ArialBold, band, taLeftJustify, "ACC-" + n});
      Runs.push_back({1650, y, &Times, band, taRightJustify, n + "." + std::to_string(10 + line % 90)});
      Runs.push_back({1950, y, &Arial, band, taRightJustify, std::to_string(line * 1234) + ".00"});
    }
  }
};

const TLedger& Ledger() {
  static const TLedger ledger;
  return ledger;
}

struct TBenchDir {
  std::filesystem::path Path;
  TBenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("Cannot make a folder for the benchmark: " + pattern);
    Path = pattern;
  }
  ~TBenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

// One job of one ledger page per iteration, the page file overwritten each time.
template <class TWriter>
void ExportLedger(benchmark::State& State, TPixelFormat Format, const char* Job) {
  TBenchDir dir;
  const TLedger& ledger = Ledger();
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat =
      VeltoFilters().PNGOptions->PixelFormat = Format;
  const std::string job = (dir.Path / Job).string();
  for (auto _ : State) {
    TWriter writer(job);
    writer.Start(2100, 2970, ledger.Arial);
    writer.NewPage();
    for (const TLedgerRun& r : ledger.Runs)
      writer.TextOut(r.X, r.Y, *r.Font, r.Background, r.Alignment, r.Text);
    writer.EndPage();
    writer.Finish();
  }
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
  VeltoFilters().PNGOptions->PixelFormat = pf24bit;
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

void BM_BitmapPage8bit(benchmark::State& State) { ExportLedger<TBMPFilter>(State, pf8bit, "ledger.bmp"); }
void BM_BitmapPage24bit(benchmark::State& State) { ExportLedger<TBMPFilter>(State, pf24bit, "ledger.bmp"); }
void BM_JPEGPage(benchmark::State& State) { ExportLedger<TJPEGFilter>(State, pf8bit, "ledger.jpg"); }
void BM_PNGPage8bit(benchmark::State& State) { ExportLedger<TPNGFilter>(State, pf8bit, "ledger.png"); }
void BM_PNGPage24bit(benchmark::State& State) { ExportLedger<TPNGFilter>(State, pf24bit, "ledger.png"); }

// The ledger's runs as measured items, in a band of the whole page.
struct TLedgerBand {
  std::deque<TReportItem> Items;
  TReportBand Band;
};

void MeasureLedger(TLedgerBand& Out) {
  const TLedger& ledger = Ledger();
  std::deque<TReportItem>& items = Out.Items;
  TReportBand& band = Out.Band;
  TCanvas measuring;
  int order = 0;
  for (const TLedgerRun& r : ledger.Runs) {
    TReportItem& item = items.emplace_back();
    item.Left = HostToMicrons(r.X);
    item.Top = HostToMicrons(r.Y);
    measuring.Font = *r.Font;
    item.Width = PixelsToMicrons(measuring.TextWidth(r.Text));
    item.Height = PixelsToMicrons(measuring.TextHeight(r.Text));
    // Where the text starts, as measuring places it: right-aligned text ends 2 mm left of the anchor.
    item.TextLeft = r.Alignment == taRightJustify ? item.Left - item.Width - 2000 : item.Left;
    item.Text = r.Text;
    item.Font = r.Font;
    item.Color = r.Background;
    item.Alignment = r.Alignment;
    item.Order = ++order;
    band.push_back(&item);
  }
}

// Drawing alone: the picture made and the 300 runs drawn, nothing saved.
void BM_DrawLedgerPage(benchmark::State& State) {
  const TPixelFormat format = static_cast<TPixelFormat>(State.range(0));
  TLedgerBand ledger;
  MeasureLedger(ledger);
  for (auto _ : State) {
    auto picture = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), format);
    DrawRuns(*picture, ledger.Band);
    benchmark::DoNotOptimize(picture->RawPixel(0, 0));
  }
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// The ledger page with a logo (the 96 x 48 test logo, drawn 48 x 24 mm: 181 x 91 pixels), a
// navy band under the first line and a rule under it, drawn alone. Arguments: pixel format, and
// whether the pictures are the job's (1: decoded and scaled on the first page only, as every
// later page of a job finds them) or the page's own (0: decoded and scaled on every page).
void BM_DrawLedgerPageWithLogo(benchmark::State& State) {
  const TPixelFormat format = static_cast<TPixelFormat>(State.range(0));
  TLedgerBand ledger;
  MeasureLedger(ledger);
  TReportDrawing picture{HostToMicrons(1500), HostToMicrons(50), HostToMicrons(1980), HostToMicrons(290)};
  picture.Picture = TPicture::FromFile(VELTO_SOURCE_DIR "/tests/data/logo.png");
  TReportDrawing band{HostToMicrons(100),
                      HostToMicrons(300),
                      HostToMicrons(2000),
                      HostToMicrons(360),
                      0,
                      clBlack,
                      TPenStyle::psSolid,
                      0x64381F};
  TReportDrawing rule{HostToMicrons(100), HostToMicrons(370), HostToMicrons(2000),
                      HostToMicrons(370), HostToMicrons(3),   clGray};
  TReportItem items[3];
  const std::pair<TReportItemType, const TReportDrawing*> drawings[] = {
      {riImage, &picture}, {riShape, &band}, {riLine, &rule}};
  for (int i = 0; i < 3; ++i) {
    items[i].ItemType = drawings[i].first;
    items[i].Drawing = drawings[i].second;
  }
  TReportBand page = {&items[0], &items[1], &items[2]};
  page.insert(page.end(), ledger.Band.begin(), ledger.Band.end());
  TPagePictureCache job;
  for (auto _ : State) {
    auto bitmap = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), format);
    if (State.range(1)) {
      DrawRuns(*bitmap, page, job);
    } else {
      TPagePictureCache own;
      DrawRuns(*bitmap, page, own);
    }
    benchmark::DoNotOptimize(bitmap->RawPixel(0, 0));
  }
  State.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

// What an 8-bit page costs beyond drawing it in true colour: its palette chosen (the page's own
// colours, then the rest: the logo's many colours take the median cut) and every pixel mapped to
// it. Argument: whether the page has the logo, the navy band and the rule of
// BM_DrawLedgerPageWithLogo (1) or the ledger's runs alone (0).
void BM_ReduceLedgerPage(benchmark::State& State) {
  TLedgerBand ledger;
  MeasureLedger(ledger);
  TReportDrawing picture{HostToMicrons(1500), HostToMicrons(50), HostToMicrons(1980), HostToMicrons(290)};
  picture.Picture = TPicture::FromFile(VELTO_SOURCE_DIR "/tests/data/logo.png");
  TReportDrawing band{HostToMicrons(100), HostToMicrons(300), HostToMicrons(2000), HostToMicrons(360), 0,
                      clBlack,            TPenStyle::psSolid, 0x64381F};
  TReportItem items[2];
  items[0].ItemType = riImage;
  items[0].Drawing = &picture;
  items[1].ItemType = riShape;
  items[1].Drawing = &band;
  TReportBand page;
  if (State.range(0)) page = {&items[0], &items[1]};
  page.insert(page.end(), ledger.Band.begin(), ledger.Band.end());
  auto drawn = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), PageDrawingFormat(pf8bit));
  DrawRuns(*drawn, page);
  const std::vector<TColor> colours = PageColors(page);
  std::size_t entries = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto copy = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), pf24bit);
    for (int y = 0; y < drawn->Height(); ++y)
      for (int x = 0; x < drawn->Width(); ++x) copy->SetPixel(x, y, drawn->Pixel(x, y));
    State.ResumeTiming();
    ReducePagePicture(*copy, pf8bit, TPictureFile::pfBitmap, colours);
    entries = copy->Palette().size();
  }
  State.counters["entries"] = static_cast<double>(entries);
}

// The drawn ledger page compressed as PNG: arguments pixel format, zlib level, zlib strategy
// (0 default, 3 run-length) and libpng's row filters (0x08 none, 0x20 Up, 0xF8 all). Prints the
// file's bytes, and its share of the page's bitmap file, beside the time.
void BM_PNGCompression(benchmark::State& State) {
  const TPixelFormat format = static_cast<TPixelFormat>(State.range(0));
  TLedgerBand ledger;
  MeasureLedger(ledger);
  auto picture = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), format);
  DrawRuns(*picture, ledger.Band);
  TPNGImage png;
  png.CompressionLevel = static_cast<int>(State.range(1));
  png.CompressionStrategy = static_cast<int>(State.range(2));
  png.Filters = static_cast<int>(State.range(3));
  std::size_t bytes = 0;
  for (auto _ : State) bytes = png.Compress(*picture).size();
  State.counters["bytes"] = static_cast<double>(bytes);
  TMemoryStream bitmapFile;
  picture->SaveToStream(bitmapFile);
  State.counters["% of bitmap"] = 100.0 * static_cast<double>(bytes) / static_cast<double>(bitmapFile.Size());
}

BENCHMARK(BM_BitmapPage8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapPage24bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGPage8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGPage24bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLedgerPage)->Arg(pf8bit)->Arg(pf24bit)->Arg(pf4bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLedgerPageWithLogo)
    ->ArgNames({"pixelformat", "job"})
    ->Args({pf8bit, 1})
    ->Args({pf24bit, 1})
    ->Args({pf8bit, 0})
    ->Args({pf24bit, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceLedgerPage)->ArgNames({"logo"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The setting TPNGImage uses first, then those it was chosen against, at 24 and at 8 bits.
BENCHMARK(BM_PNGCompression)
    ->ArgNames({"pixelformat", "level", "strategy", "filters"})
    ->Args({pf24bit, 1, 0, 0x08})
    ->Args({pf24bit, 1, 0, 0x20})
    ->Args({pf24bit, 6, 0, 0xF8})
    ->Args({pf24bit, 1, 3, 0x08})
    ->Args({pf8bit, 1, 0, 0x08})
    ->Args({pf8bit, 1, 0, 0x20})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velto
