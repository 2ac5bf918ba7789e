#include "formats/web/html_filter.h"

#include <gtest/gtest.h>

#include "core/units.h"
#include "formats/web/web_page.h"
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
  EXPECT_NE(page.find("<H1><B><P ALIGN=CENTER><A HREF=\"RPT0002.HTM\">&gt&gt</A></B></H1></BODY>\r\n</HTML>\r\n"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace velto
