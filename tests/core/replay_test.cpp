#include <gtest/gtest.h>

#include "core/report_item.h"
#include "logging_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/format_descriptor.h>

namespace velto {
namespace {

using test::TLoggingFilter;
using test::TRun;
using test::TTempDir;

// A run at a top and left given in micrometres (10 µm = 0.1 host units).
TRun At(std::int32_t TopMicrons, std::int32_t LeftMicrons, std::string Text) {
  TRun r;
  r.Y = TopMicrons / 100.0;
  r.X = LeftMicrons / 100.0;
  r.Text = std::move(Text);
  return r;
}

using Bands = std::vector<std::vector<std::string>>;

TEST(Replay, LinesAreGroupedWithin20MicronsOfTheirFirstRun) {
  struct {
    const char* Name;
    test::TPage Page;
    Bands Expected;
  } cases[] = {
      {"119 shares", {At(100, 0, "a"), At(119, 10, "b")}, {{"a", "b"}}},
      {"120 does not", {At(100, 0, "a"), At(120, 10, "b")}, {{"a"}, {"b"}}},
      {"measured from the first run", {At(0, 0, "a"), At(15, 0, "b"), At(30, 0, "c")}, {{"a", "b"}, {"c"}}},
      {"left order within a line", {At(100, 5000, "right"), At(110, 2000, "left")}, {{"left", "right"}}},
      {"top order across lines", {At(5000, 0, "low"), At(1000, 0, "high")}, {{"high"}, {"low"}}},
      // Positions order as numbers, whatever their sign or their number of digits.
      {"negative lefts",
       {At(100, 10000, "C"), At(100, -30000, "A"), At(100, -10000, "B")},
       {{"A", "B", "C"}}},
      {"a ninth digit",
       {At(100, 123456700, "nine digits"), At(100, 99999000, "eight digits")},
       {{"eight digits", "nine digits"}}},
      {"tops of 20 m, 100 m and 150 m",
       {At(150000000, 0, "150 m"), At(20000000, 0, "20 m"), At(100000000, 0, "100 m")},
       {{"20 m"}, {"100 m"}, {"150 m"}}},
      {"negative tops",
       {At(-100, 0, "-100"), At(-300, 0, "-300"), At(-200, 0, "-200")},
       {{"-300"}, {"-200"}, {"-100"}}},
      {"a line across the page's top edge",
       {At(5, 0, "b"), At(-10, 10, "a"), At(10, 20, "next")},
       {{"b", "a"}, {"next"}}},
      {"the ends of the range",
       {At(2147479300, 0, "foot"), At(-2147479300, 0, "head"), At(0, 0, "top")},
       {{"head"}, {"top"}, {"foot"}}},
  };
  for (auto& c : cases) {
    TTempDir dir;
    TLoggingFilter filter(dir.File("job"));
    test::RunJob(filter, {c.Page});
    EXPECT_EQ(filter.Bands, c.Expected) << c.Name;
  }
}

TEST(Replay, LinesAboveThePageStayLines) {
  // 300 lines above the page's top edge, drawn from the top down, as a band of a report moved up.
  test::TPage page;
  Bands expected;
  for (int n = 0; n < 300; ++n) {
    const std::string text = "line " + std::to_string(n);
    page.push_back(At(-1000000 + n * 4500, 1000, text));
    expected.push_back({text});
  }
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  test::RunJob(filter, {page});
  EXPECT_EQ(filter.Bands, expected);
}

TEST(Replay, HookOrderAndCounters) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  // Page 2 has no runs: no hook call and no page number.
  test::RunJob(filter, {{At(0, 0, "a"), At(5000, 0, "b")}, {}, {At(0, 0, "c")}}, 2100, 2970, true);
  EXPECT_EQ(filter.Calls, (std::vector<std::string>{
                              "StartJob", "StartPage 1", "StartBand", "ProcessBand 1", "FinishBand", "StartBand",
                              "ProcessBand 1", "FinishBand", "FinishPage", "StartPage 2", "StartBand",
                              "ProcessBand 1", "FinishBand", "FinishPage last", "FinishJob"}));
  EXPECT_EQ(filter.Pages(), 2);
  EXPECT_EQ(filter.Bandcount(), 3);
  // BandNo starts again at 0 on every page; Order too.
  EXPECT_EQ(filter.Seen[1].BandNo, 1);
  EXPECT_EQ(filter.Seen[2].BandNo, 0);
  EXPECT_EQ(filter.Seen[2].Order, 1);
}

// A format whose pages are replayed as drawn, as the picture writers' are.
constexpr TFormatDescriptor AsDrawnFormat{.Token = "drawn",
                                          .FilterName = "Drawn",
                                          .Description = "Drawn",
                                          .Extension = "DRW",
                                          .Replay = TPageReplay::prAsDrawn};

TEST(Replay, APageReplayedAsDrawnIsOneBandInArrivalOrder) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"), AsDrawnFormat);
  // Page 2 has no runs: no hook call, as by line. Equal positions keep their order too.
  test::RunJob(filter,
               {{At(9000, 0, "c"), At(0, 300, "b"), At(0, 300, "b2"), At(0, 100, "a"), At(4000, 0, "d")},
                {},
                {At(5000, 0, "low"), At(1000, 0, "high")}});
  EXPECT_EQ(filter.Bands, (Bands{{"c", "b", "b2", "a", "d"}, {"low", "high"}}));
  EXPECT_EQ(filter.Calls,
            (std::vector<std::string>{"StartJob", "StartPage 1", "StartBand", "ProcessBand 5", "FinishBand",
                                      "FinishPage", "StartPage 2", "StartBand", "ProcessBand 2", "FinishBand",
                                      "FinishPage", "FinishJob"}));
  EXPECT_EQ(filter.Bandcount(), 2);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(filter.Seen[i].Order, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(filter.Seen[i].BandNo, 0);  // the page was not grouped into lines
  }
}

// The picture writers once took the whole page in line order and sorted it back by Order: the page
// as drawn must be that order exactly, so that their files keep their bytes.
TEST(Replay, ThePageAsDrawnIsThePageInLinesSortedByOrder) {
  std::uint64_t state = 2026;
  auto next = [&state](std::int32_t Limit) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int32_t>((state >> 33) % static_cast<std::uint64_t>(Limit));
  };
  std::vector<test::TPage> pages;
  for (int p = 0; p < 40; ++p) {
    test::TPage page;
    const int runs = p % 5 == 0 ? 0 : 1 + next(60);
    // Small ranges often, so that equal tops, equal lefts and shared lines come up.
    const std::int32_t range = p % 2 ? 60 : 300000;
    for (int r = 0; r < runs; ++r)
      page.push_back(
          At(next(range) - range / 4, next(range) - range / 4, std::to_string(p) + "." + std::to_string(r)));
    pages.push_back(page);
  }
  TTempDir dir;
  TLoggingFilter inLines(dir.File("lines"));
  test::RunJob(inLines, pages);
  TLoggingFilter asDrawn(dir.File("drawn"), AsDrawnFormat);
  test::RunJob(asDrawn, pages);
  // The runs of each page in line order (its bands one after the other), sorted by Order.
  std::vector<std::vector<std::string>> sortedPages;
  std::size_t seen = 0;
  TReportBand page;
  auto endPage = [&] {
    SortByOrder(page);
    std::vector<std::string> texts;
    for (const TReportItem* item : page) texts.push_back(item->Text);
    sortedPages.push_back(texts);
    page.clear();
  };
  for (const std::string& call : inLines.Calls) {
    if (call.starts_with("ProcessBand ")) {
      const std::size_t size = std::stoul(call.substr(12));
      for (std::size_t i = 0; i < size; ++i) page.push_back(&inLines.Seen[seen++]);
    } else if (call.starts_with("FinishPage")) {
      endPage();
    }
  }
  EXPECT_EQ(sortedPages, asDrawn.Bands);
  EXPECT_EQ(sortedPages.size(), 32u);  // the pages with runs
}

TEST(Replay, CompareOrderAndSortByOrder) {
  TReportItem a, b, c;
  a.Order = 3;
  b.Order = 5;
  c.Order = 1;
  EXPECT_EQ(CompareOrder(&a, &b), -1);
  EXPECT_EQ(CompareOrder(&b, &a), 1);
  EXPECT_EQ(CompareOrder(&a, &a), 0);
  TReportBand band{&a, &b, &c};
  SortByOrder(band);
  EXPECT_EQ(band, (TReportBand{&c, &a, &b}));
}

// A writer whose ProcessBand fails: the error leaves EndPage and the page is released.
class TFailingFilter : public TLoggingFilter {
 public:
  using TLoggingFilter::TLoggingFilter;

 protected:
  void ProcessBand(TReportBand& Band) override {
    TLoggingFilter::ProcessBand(Band);
    throw Exception("band failed");
  }
};

TEST(Replay, HookErrorsLeaveEndPageAndStopThePage) {
  TTempDir dir;
  TFailingFilter filter(dir.File("job"));
  TFont font;
  filter.Start(2100, 2970, font);
  filter.NewPage();
  filter.TextOut(0, 0, font, clWhite, taLeftJustify, "a");
  filter.TextOut(0, 500, font, clWhite, taLeftJustify, "b");
  EXPECT_THROW(filter.EndPage(), Exception);
  EXPECT_EQ(filter.Bands.size(), 1u);  // the second line was not replayed
  // The next page starts cleanly.
  filter.NewPage();
  filter.EndPage();
  EXPECT_EQ(filter.Bands.size(), 1u);
}

}  // namespace
}  // namespace velto
