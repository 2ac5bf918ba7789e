#include <gtest/gtest.h>

#include <cmath>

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
    // A writer whose pages are replayed as drawn finds the same lines with RunsByLine.
    std::vector<TReportItem> items(c.Page.size());
    TReportBand drawn;
    for (std::size_t i = 0; i < c.Page.size(); ++i) {
      items[i].Top = static_cast<std::int32_t>(std::llround(c.Page[i].Y * 100));
      items[i].Left = static_cast<std::int32_t>(std::llround(c.Page[i].X * 100));
      items[i].Text = c.Page[i].Text;
      drawn.push_back(&items[i]);
    }
    TReportItem picture;  // other items are no line's
    picture.ItemType = riImage;
    drawn.push_back(&picture);
    Bands lines;
    for (const TLineRun& run : RunsByLine(drawn)) {
      if (static_cast<std::size_t>(run.Line) == lines.size()) lines.emplace_back();
      ASSERT_EQ(static_cast<std::size_t>(run.Line) + 1, lines.size()) << c.Name;
      lines.back().push_back(run.Item->Text);
    }
    EXPECT_EQ(lines, c.Expected) << c.Name;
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

// Lines, boxes and pictures reach a writer of lines beside its bands, in drawing order, and change
// none of its lines; a writer of pages as drawn finds them among its runs.
TEST(Replay, DrawingsComeInDrawingOrderAndChangeNoLine) {
  const TPicture logo = test::LogoPicture();
  const test::TPage page = {test::MakeBox(100, 100, 500, 50, clNavy),  // under the runs of its line
                            At(10000, 10000, "a"),
                            test::MakeLine(300, 120, 100, 120, {3, clRed, TPenStyle::psDash}),
                            At(10000, 20000, "b"),
                            test::MakePicture(700, 400, -200, -100, logo),  // a negative size
                            At(30000, 0, "c")};
  TTempDir dir;
  TLoggingFilter lines(dir.File("lines"));
  test::RunJob(lines, {page, {test::MakeLine(0, 0, 100, 0)}});
  EXPECT_EQ(lines.Bands, (Bands{{"a", "b"}, {"c"}}));
  ASSERT_EQ(lines.PageDrawingItems.size(), 2u);  // the page of a line alone is replayed too
  const std::vector<TReportItem>& drawn = lines.PageDrawingItems[0];
  const std::vector<TReportDrawing>& data = lines.PageDrawingData[0];
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].ItemType, riShape);
  EXPECT_EQ(drawn[0].Order, 1);
  EXPECT_EQ(data[0].Fill, clNavy);
  EXPECT_EQ(data[0].PenWidth, 0);
  EXPECT_EQ(drawn[1].ItemType, riLine);
  EXPECT_EQ(drawn[1].Order, 3);
  EXPECT_EQ((std::vector<std::int32_t>{data[1].X1, data[1].Y1, data[1].X2, data[1].Y2}),
            (std::vector<std::int32_t>{30000, 12000, 10000, 12000}));  // as drawn, right to left
  EXPECT_EQ((std::vector<std::int32_t>{drawn[1].Left, drawn[1].Top, drawn[1].Width, drawn[1].Height}),
            (std::vector<std::int32_t>{10000, 12000, 20000, 0}));
  EXPECT_EQ(data[1].PenWidth, 300);
  EXPECT_EQ(data[1].PenStyle, TPenStyle::psDash);
  EXPECT_EQ(drawn[2].ItemType, riImage);
  EXPECT_EQ(drawn[2].Order, 5);
  EXPECT_EQ((std::vector<std::int32_t>{data[2].X1, data[2].Y1, data[2].X2, data[2].Y2}),
            (std::vector<std::int32_t>{50000, 30000, 70000, 40000}));
  EXPECT_TRUE(SamePicture(data[2].Picture, logo));
  EXPECT_EQ(lines.Seen[1].Order, 4);  // "b", drawn after the line
  EXPECT_EQ(lines.Calls[lines.Calls.size() - 3], "StartPage 2");

  TLoggingFilter drawnPage(dir.File("drawn"), AsDrawnFormat);
  test::RunJob(drawnPage, {page});
  EXPECT_TRUE(drawnPage.PageDrawingItems[0].empty());
  std::vector<TReportItemType> kinds;
  for (const TReportItem& item : drawnPage.Seen) kinds.push_back(item.ItemType);
  EXPECT_EQ(kinds, (std::vector<TReportItemType>{riShape, riText, riLine, riText, riImage, riText}));
}

TEST(Replay, DrawingsThatShowNothingAreLeftOut) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  test::RunJob(filter, {{test::MakeLine(0, 0, 100, 0, {0, clBlack}), test::MakeLine(0, 0, 100, 0, {2, clNone}),
                         test::MakeBox(0, 0, 100, 100, clNone, {0, clBlack}),
                         test::MakePicture(0, 0, 0, 100, test::LogoPicture()), test::MakePicture(0, 0, 10, 10, {})}});
  EXPECT_TRUE(filter.PageDrawingItems.empty());  // nothing to draw: the page is one without items
  EXPECT_EQ(filter.Calls, (std::vector<std::string>{"StartJob", "FinishJob"}));
}

TEST(Replay, RunsKeepTheirLinks) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  test::RunJob(filter, {{test::WithLink(At(0, 0, "web"), TLink::Web("https://example.com/a?b=c&d")),
                         At(0, 5000, "plain"), test::WithLink(At(0, 9000, "page"), TLink::ToPage(3))}});
  ASSERT_EQ(filter.Links.size(), 3u);
  EXPECT_EQ(filter.Links[0].WebAddress(), "https://example.com/a?b=c&d");
  EXPECT_TRUE(filter.Links[1].Empty());
  EXPECT_EQ(filter.Links[2].TargetPage(), 3);
}

TEST(Replay, LinksLeadOnlyToTheWebOrToAPage) {
  struct TCase {
    const char* Address;
    const char* Problem;  // a part of the message, or empty when the address is taken
  } cases[] = {{"https://example.com/", ""},
               {"HTTP://EXAMPLE.COM", ""},
               {"mailto:sales@example.com", ""},
               {"javascript:alert(1)", "not a \"javascript:\" one"},
               {"file:///etc/passwd", "not a \"file:\" one"},
               {"data:text/html,hi", "not a \"data:\" one"},
               {"example.com", "not \"example.com\""},
               {"https://", "has no address"},
               {"https://a b", "a space or a control character"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Address);
    if (!*c.Problem) {
      EXPECT_NO_THROW(TLink::Web(c.Address));
      continue;
    }
    try {
      TLink::Web(c.Address);
      ADD_FAILURE() << "taken";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Problem), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(TLink::ToPage(0), Exception);
}

}  // namespace
}  // namespace velto
