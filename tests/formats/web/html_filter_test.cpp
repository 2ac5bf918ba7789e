#include "formats/web/html_filter.h"

#include <gtest/gtest.h>

#include "core/units.h"
#include "formats/web/web_page.h"
#include "platform/classlib/font_metrics.h"
#include "registry/velto_options.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::RunJob;
using test::SameBytes;
using test::TRun;
using test::TTempDir;

// A host Y that gives px(Top) == PixelsY.
double HostForPixels(int Pixels) {
  // Search upwards from the truncated estimate so that the conversion lands on the pixel.
  double y = Pixels * 254.0 / 96.0;
  while (MicronsToPixels(HostToMicrons(y)) < Pixels) y += 0.1;
  return y;
}

const std::string Head =
    "<HTML>\r\n<TITLE></TITLE>\r\n<HEAD>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\n"
    "  TD { font-size: 10pt; font-family: sans-serif }\r\n-->\r\n</STYLE>\r\n</HEAD>\r\n"
    "<BODY LEFTMARGIN=0 TOPMARGIN=0>\r\n";

TEST(HTMLFilter, OnePageJobDeletesJobFileAndLinksToNextPage) {
  TTempDir dir;
  THTMLFilter filter(dir.File("report.htm"));
  TRun run;
  run.Text = "Hello";
  run.X = 100;
  run.Y = 100;
  RunJob(filter, {{run}});
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"RPT0001.HTM"});
  std::string page = test::ReadFile(dir.File("RPT0001.HTM"));
  EXPECT_EQ(page.substr(0, Head.size()), Head);
  EXPECT_NE(
      page.find("<H1><B><P ALIGN=CENTER><A HREF=\"RPT0002.HTM\">&gt&gt</A></B></H1></BODY>\r\n</HTML>\r\n"),
      std::string::npos)
      << page;
}

// The shared font description and TABLE start, as this writer's cells carry them.
TEST(HTMLFilter, WorkedExampleCell) {
  TTempDir dir;
  THTMLFilter filter(dir.File("report.htm"));
  TRun above;
  above.Text = "x";
  above.Y = HostForPixels(46);  // its 14-pixel line ends at 60
  TRun run;
  run.Text = "Total";
  run.X = HostForPixels(75);
  run.Y = HostForPixels(100);
  run.Font.Size = 12;
  run.Font.Style = {TFontStyle::fsBold};
  RunJob(filter, {{above, run}});
  std::string page = test::ReadFile(dir.File("RPT0001.HTM"));
  const std::string w = std::to_string(
      MicronsToPixels(PixelsToMicrons(GetFontMetrics("Arial", 12, true, false).TextWidth("Total"))));
  const std::string h =
      std::to_string(MicronsToPixels(PixelsToMicrons(GetFontMetrics("Arial", 12, true, false).Height())));
  const std::string line =
      "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n<TR><TD HEIGHT=40></TD>\r\n"
      "<TR VALIGN=TOP><TD WIDTH=75></TD><TD WIDTH=" +
      w + " HEIGHT=" + h +
      " STYLE=\"font-size: 12pt; font-family: Arial; color: #000000; font-weight: bold;\">Total</TD><TD "
      "WIDTH=" +
      std::to_string(793 - 75 - std::stoi(w)) + "></TD>\r\n</TABLE>\r\n";
  EXPECT_NE(page.find(line), std::string::npos) << page;
}

}  // namespace
}  // namespace velto
