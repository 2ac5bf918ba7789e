#include <gtest/gtest.h>

#include "platform/classlib/units.h"
#include "logging_filter.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/font_metrics.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::TLoggingFilter;
using test::TRun;
using test::TTempDir;

TEST(Capture, Keys) {
  EXPECT_EQ(TVeltoFilter::CaptureKey(25400, 10000), "0002540000010000");
  EXPECT_EQ(TVeltoFilter::CaptureKey(0, 0), "0000000000000000");
  EXPECT_EQ(TVeltoFilter::CaptureKey(-100, 5), "-0000010000000005");
  EXPECT_EQ(TVeltoFilter::CaptureKey(123456789, 1), "12345678900000001");
}

std::int32_t MeasuredWidth(const TFont& font, const std::string& text) {
  return PixelsToMicrons(GetFontMetrics(font.Name, font.Size, font.Bold(), font.Italic()).TextWidth(text));
}

TEST(Capture, CalcSizePlacesTextByAlignment) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  std::int32_t wm = MeasuredWidth(font, "Total");
  ASSERT_GT(wm, 0);
  struct {
    TAlignment Alignment;
    std::string Text;
    std::int32_t Left, TextLeft;
  } cases[] = {
      {taLeftJustify, "Total", 10000, 10000},
      {taRightJustify, "Total", 10000, 10000 - wm - 2000},
      {taCenter, "Total", 10000, 10000 - wm / 2},
      {taLeftJustify, "", 1000, 1000},
      {taCenter, "", 1000, 1000},
      {taRightJustify, "", 1000, -1000},  // nothing clamps to the page
  };
  for (auto& c : cases) {
    TReportItem item;
    item.Left = c.Left;
    item.Text = c.Text;
    item.Font = &font;
    item.Alignment = c.Alignment;
    filter.CalcSize(item);
    EXPECT_EQ(item.TextLeft, c.TextLeft) << c.Text << " " << int(c.Alignment);
    EXPECT_EQ(item.Width, c.Text.empty() ? 0 : wm);
    EXPECT_EQ(item.TextWidth, item.Width);
    EXPECT_EQ(item.Height, PixelsToMicrons(GetFontMetrics("Arial", 10, false, false).Height()));
    EXPECT_EQ(item.TextHeight, item.Height);
  }
}

TEST(Capture, CalcSizeKeepsFixedSizesAndOtherKinds) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  TReportItem fixed;
  fixed.Left = 1000;
  fixed.Width = 6000;
  fixed.Height = 3439;
  fixed.FixedSize = true;
  fixed.Font = &font;
  fixed.Text = "x";
  fixed.Alignment = taCenter;
  filter.CalcSize(fixed);
  EXPECT_EQ(fixed.Width, 6000);
  EXPECT_EQ(fixed.Height, 3439);
  EXPECT_EQ(fixed.TextLeft, 1000);  // centred in its own frame

  TReportItem line;
  line.ItemType = riLine;
  line.Left = 5;
  line.Font = &font;
  filter.CalcSize(line);
  EXPECT_EQ(line.Width, 0);
  EXPECT_EQ(line.TextLeft, 0);
}

TEST(Capture, RunsKeepPositionsOrderAndBorrowTheFont) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  filter.Start(2100, 2970, font);
  filter.NewPage();
  filter.TextOut(100, 254, font, clYellow, taLeftJustify, "a");
  filter.TextOut(100, 254, font, clWhite, taRightJustify, "b");  // same place: both kept
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(filter.Seen.size(), 2u);
  EXPECT_EQ(filter.Seen[0].Top, 25400);
  EXPECT_EQ(filter.Seen[0].Left, 10000);
  EXPECT_EQ(filter.Seen[0].Order, 1);
  EXPECT_EQ(filter.Seen[0].Color, clYellow);
  EXPECT_EQ(filter.Seen[0].Font, &font);
  EXPECT_EQ(filter.Seen[1].Order, 2);
  EXPECT_EQ(filter.Seen[1].Alignment, taRightJustify);
}

TEST(Capture, JobWithoutPagesCreatesAndClosesTheJobFile) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job.out"));
  test::RunJob(filter, {});
  EXPECT_EQ(filter.Calls, (std::vector<std::string>{"StartJob", "FinishJob"}));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"job.out"});
  EXPECT_EQ(filter.WrittenFiles(), std::vector<std::string>{dir.File("job.out")});
}

TEST(Capture, OutOfPlaceCallsDoNothing) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("job"));
  TFont font;
  filter.Start(2100, 2970, font);
  filter.TextOut(0, 0, font, clWhite, taLeftJustify, "before any page");
  filter.EndPage();  // no page list
  filter.Finish();
  EXPECT_EQ(filter.Calls, (std::vector<std::string>{"StartJob", "FinishJob"}));
}

TEST(Capture, JobFileThatCannotBeCreatedFailsTheStart) {
  TTempDir dir;
  TLoggingFilter filter(dir.File("missing/job.out"));
  TFont font;
  try {
    filter.Start(2100, 2970, font);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("missing/job.out")), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velto
