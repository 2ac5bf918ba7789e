// The texts of the command's progress line and of the line that sums a run up.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(ProgressLine, TellsHowFarTheExportHasCome) {
  struct TCase {
    std::int64_t Total;  // -1: a stream, whose pages are not known ahead
    std::int64_t Pages, Runs, Files;
    double Seconds;
    const char* Expect;
  };
  const TCase cases[] = {
      {-1, 1, 1, 0, 0.01, "1 page, 1 run, 0 files"},
      {-1, 2500, 12345, 1, 2.0, "2,500 pages, 12,345 runs, 1250.0 pages/s, 1 file"},
      {1000, 412, 9000, 3, 4.12, "page 412 of 1,000 (41%), 3 files, about 6 s left"},
      // Too early for an estimate.
      {1000, 412, 9000, 3, 0.2, "page 412 of 1,000 (41%), 3 files"},
      {3, 1, 1, 0, 0.01, "page 1 of 3 (33%), 0 files"},
      {1000, 1000, 9000, 1, 9.0, "page 1,000 of 1,000 (100%), 1 file"},
      // 990 s left: in minutes, rounded.
      {100, 1, 1, 1, 10.0, "page 1 of 100 (1%), 1 file, about 17 min left"},
      {1000, 999, 1, 1, 119.0, "page 999 of 1,000 (99%), 1 file, about 1 s left"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TProgressLine(c.Total).Progress(c.Pages, c.Runs, c.Files, c.Seconds), c.Expect) << c.Expect;
}

TEST(ProgressLine, SumsTheRunUp) {
  EXPECT_EQ(TProgressLine::Summary(1000, 1002, 2.44), "1,002 files written, 1,000 pages in 2.4 s");
  EXPECT_EQ(TProgressLine::Summary(1, 1, 0.04), "1 file written, 1 page in 0.0 s");
  EXPECT_EQ(TProgressLine::Summary(0, 0, 61.25), "0 files written, 0 pages in 61.2 s");
  for (auto [n, text] : {std::pair<std::int64_t, const char*>{0, "0"},
                         {999, "999"},
                         {1000, "1,000"},
                         {1234567, "1,234,567"},
                         {-1000, "-1,000"}})
    EXPECT_EQ(Grouped(n), text);
}

}  // namespace
}  // namespace velto
