/*
 * Checks the CSS2 page writer, which places each piece of report text in an absolutely positioned
 * DIV. Some tests pass one hand-built item to the static AppendDiv and compare the markup; others
 * run whole jobs into a temporary directory and read the page files back. The expected pages are
 * put together from shared head and end strings with the DIVs between them. Writer options are
 * global state, so the fixture resets them around each test. The last tests cover a page file that
 * cannot be opened and the writer's place in the export filter library.
 */
#include "formats/web/css2_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/web/html_filter.h"
#include "support/fixed_size_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/filter_library.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::HostForPixels;
using test::MakeFont;
using test::MicronsForPixels;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TRun;
using test::TTempDir;
using TSizedCSS2 = test::TFixedSizeFilter<TCSS2Filter>;

// A run whose anchor and top convert to the pixels X and Y.
TRun MakeRun(int X, int Y, std::string Text, TFont Font = {}, TAlignment Alignment = taLeftJustify,
             TColor Background = clWhite) {
  return test::MakeRun(HostForPixels(X), HostForPixels(Y), std::move(Text), std::move(Font), Alignment,
                       Background);
}

// Must stay above A4Head: strings at namespace scope are initialised in the order they are
// defined, and A4Head copies this one.
const std::string Meta = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n";
// The frame is the paper in whole pixels at 96 to the inch: 210 mm is 793.7 and 297 mm is 1122.5,
// cut to 793 and 1122. The empty TITLE is that of the default options, so a page that starts with
// this string also shows that no title was set.
const std::string A4Head = "<HTML>\r\n" + Meta +
                           "<TITLE></TITLE>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\n"
                           // printed on one sheet of A4, as on the screen
                           "  @page { size: 210mm 297mm; margin: 0 }\r\n"
                           "  @media print { H1 { display: none } * { -webkit-print-color-adjust: exact; "
                           "print-color-adjust: exact } }\r\n"
                           "-->\r\n</STYLE>\r\n<BODY LEFTMARGIN=0 TOPMARGIN=0>\r\n"
                           "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n<TR><TD HEIGHT=1122>";
// Closes the cell that A4Head leaves open; the DIVs stand between the two, and the page links come
// after.
const std::string PageEnd = "</TD></TABLE>\r\n";

// The options are shared by every writer object: each test starts from the defaults and leaves
// them so.
class CSS2Filter : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Assigns into the existing option objects and does not replace them, so the pointers held by
  // VeltoFilters() stay the same.
  static void Reset() {
    TVeltoOptions& options = VeltoFilters();
    *options.HTMLOptions = THTMLFilterOptions();
    *options.CSS2Options = TCSS2FilterOptions();
  }
};

TEST_F(CSS2Filter, DivOfTheWorkedPieces) {
  TFont font = MakeFont("Arial", 12, {TFontStyle::fsBold});
  TReportItem item;
  // For left-aligned text the anchor and the start of the text are the same point. The next test
  // sets them apart.
  item.Left = item.TextLeft = MicronsForPixels(75);
  item.Top = MicronsForPixels(100);
  item.Width = MicronsForPixels(120);
  item.Height = MicronsForPixels(16);
  item.Order = 3;
  // The item holds only a pointer, so the font has to outlive it.
  item.Font = &font;
  item.Text = "Total";
  std::string div;
  TCSS2Filter::AppendDiv(div, item);
  EXPECT_TRUE(
      SameBytes(div,
                "<DIV STYLE=\"position: absolute;left: 75px;top: 100px;width: 120px;height: 16px;"
                "line-height: 16px;white-space: nowrap;z-index: 3;"
                "font-size: 12pt;font-family: Arial;color: #000000;font-weight: bold;\">Total</DIV>\r\n"));
}

// The box starts where the text starts, not at the anchor, and never left of the paper's edge.
TEST_F(CSS2Filter, DivStartsWhereItsTextStarts) {
  TFont font = MakeFont("Arial", 10);
  // Each row has its anchor at 200 px, so a writer that used Left in place of TextLeft would fail
  // all three. In the last row the text starts at -8 px and the box is held at 0.
  struct {
    const char* Why;
    TAlignment Alignment;
    std::int32_t TextLeft;  // µm
    const char* Left;
  } cases[] = {
      {"right-aligned, anchored at 200 px", taRightJustify, MicronsForPixels(150), "left: 150px;"},
      {"centred, anchored at 200 px", taCenter, MicronsForPixels(175), "left: 175px;"},
      {"left of the paper's edge", taRightJustify, -MicronsForPixels(8), "left: 0px;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    TReportItem item;
    item.Left = MicronsForPixels(200);
    item.TextLeft = c.TextLeft;
    item.Alignment = c.Alignment;
    item.Font = &font;
    std::string div;
    TCSS2Filter::AppendDiv(div, item);
    // The neighbouring declarations are part of the search, so the whole left value has to match
    // and keep its place between position and top.
    EXPECT_NE(div.find(std::string("position: absolute;") + c.Left + "top: "), std::string::npos) << div;
  }
}

struct TDivCase {
  const char* Why;
  TFont Font;
  TColor Background;
  TAlignment Alignment;
  std::string Text;
  std::string Expected;  // the DIV after its z-index
};

// White text background adds nothing; any other here adds a background-color and a SPAN that
// inherits it. Right and centred text get flex as well as text-align: text wider than its box then
// spills to the left, or to both sides, where text-align alone would let it run out to the right.
// A double quote is escaped inside the style attribute but left alone in the text.
TEST_F(CSS2Filter, DivStyles) {
  const TDivCase cases[] = {
      {"10-point Arial, black, plain still described", MakeFont("Arial", 10), clWhite, taLeftJustify, "x",
       "font-size: 10pt;font-family: Arial;color: #000000;\">x"},
      {"black background, around the text as the browser sets it", MakeFont("Arial", 10), clBlack,
       taLeftJustify, "x",
       "background-color: #000000;font-size: 10pt;font-family: Arial;color: #000000;\">"
       "<SPAN STYLE=\"background-color: inherit\">x</SPAN>"},
      {"system colour background resolved, right", MakeFont("Arial", 10), clBtnFace, taRightJustify, "x",
       "background-color: #C0C0C0;text-align: right;display: flex;justify-content: flex-end;font-size: 10pt;"
       "font-family: Arial;color: #000000;\"><SPAN STYLE=\"background-color: inherit\">x</SPAN>"},
      {"centred, navy text", MakeFont("Courier New", 8, {}, clNavy), clWhite, taCenter, "x",
       "text-align: center;display: flex;justify-content: center;font-size: 8pt;font-family: Courier New;"
       "color: #000080;\">x"},
      {"styles in order, underline and strike-out in one decoration",
       MakeFont("Arial", 10,
                {TFontStyle::fsStrikeOut, TFontStyle::fsUnderline, TFontStyle::fsBold, TFontStyle::fsItalic}),
       clWhite, taLeftJustify, "x",
       "font-size: 10pt;font-family: Arial;color: #000000;font-style: italic;font-weight: bold;"
       "text-decoration: underline line-through;\">x"},
      {"text escaped, font name quoted", MakeFont("Fo\"nt<", 10), clWhite, taLeftJustify, "a<b&c>\"",
       "font-size: 10pt;font-family: 'Fo&quot;nt&lt;';color: #000000;\">a&lt;b&amp;c&gt;\""},
  };
  for (const TDivCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TReportItem item;
    // Order 1 matches the fixed z-index below. Position and size are left at their defaults, which
    // must come out as 0px.
    item.Order = 1;
    item.Font = &c.Font;
    item.Color = c.Background;
    item.Alignment = c.Alignment;
    item.Text = c.Text;
    std::string div;
    TCSS2Filter::AppendDiv(div, item);
    EXPECT_TRUE(SameBytes(
        div,
        "<DIV STYLE=\"position: absolute;left: 0px;top: 0px;width: 0px;height: 0px;line-height: 0px;"
        "white-space: nowrap;z-index: 1;" +
            c.Expected + "</DIV>\r\n"));
  }
}

TEST_F(CSS2Filter, PagesInDrawingOrderWithinTheA4Frame) {
  TTempDir dir;
  TSizedCSS2 filter(dir.File("report.htm"));
  // Sizes are fixed by text, so these four do not depend on the fonts installed. "E" is left out
  // and gets measured.
  for (const char* text : {"A", "B", "C", "D"})
    filter.SetSize(text, MicronsForPixels(40), MicronsForPixels(16));
  // Drawn C, A, B on one line, A left of B left of C; D on the next line; page 2 is the last.
  RunJob(filter,
         {{MakeRun(300, 100, "C"), MakeRun(75, 100, "A"), MakeRun(200, 100, "B"), MakeRun(75, 140, "D")},
          {},
          {MakeRun(10, 20, "E", MakeFont("Arial", 10))}},
         2100, 2970, true);
  // The empty second page of the job gets no file and uses up no number: the third page becomes
  // RPT0002.HTM. The name report.htm plays no part while UseFileName is off.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"RPT0001.HTM", "RPT0002.HTM"}));
  EXPECT_EQ(filter.WrittenFiles(),
            (std::vector<std::string>{dir.File("RPT0001.HTM"), dir.File("RPT0002.HTM")}));
  auto div = [](int x, int y, int w, int h, int z, const char* text) {
    return "<DIV STYLE=\"position: absolute;left: " + std::to_string(x) + "px;top: " + std::to_string(y) +
           "px;width: " + std::to_string(w) + "px;height: " + std::to_string(h) +
           "px;line-height: " + std::to_string(h) + "px;white-space: nowrap;z-index: " + std::to_string(z) +
           ";font-size: 10pt;font-family: Arial;color: #000000;\">" + text + "</DIV>\r\n";
  };
  // z-index follows the drawing order C, A, B, D and not the position from left to right, so later
  // text lies on top where pieces overlap.
  EXPECT_TRUE(SameBytes(
      test::ReadFile(dir.File("RPT0001.HTM")),
      A4Head + div(300, 100, 40, 16, 1, "C") + div(75, 100, 40, 16, 2, "A") + div(200, 100, 40, 16, 3, "B") +
          div(75, 140, 40, 16, 4, "D") + PageEnd +
          "<H1><B><P ALIGN=CENTER><A HREF=\"RPT0002.HTM\">&gt&gt</A></B></H1></BODY>\r\n</HTML>\r\n"));
  // E keeps its measured size, set by hand: in 10-point Arial it is 9 px wide (0.667 em at the
  // canvas's 13 px em, hinted) and its line 15 px high, which through micrometres (2381 and 3968)
  // come back as 8 and 14 px.
  const int w = 8, h = 14;
  // The z-index count starts again at 1 on each page. As the job marks its last page, there is a
  // link back but none onward.
  EXPECT_TRUE(SameBytes(
      test::ReadFile(dir.File("RPT0002.HTM")),
      A4Head + div(10, 20, w, h, 1, "E") + PageEnd +
          "<H1><B><P ALIGN=CENTER><A HREF=\"RPT0001.HTM\">&lt&lt</A></B></H1></BODY>\r\n</HTML>\r\n"));
}

TEST_F(CSS2Filter, OptionsKeptApartFromTheHTMLWriters) {
  TTempDir dir;
  // First half: only the HTML writer's options are changed, and the CSS2 pages must still show
  // default file names, title and link texts.
  THTMLFilterOptions& html = *VeltoFilters().HTMLOptions;
  html.Title = "HTML title";
  html.PrevLinkText = "hp";
  html.NextLinkText = "hn";
  html.UseFileName = true;
  {
    TCSS2Filter filter(dir.File("css.htm"));
    RunJob(filter, {{MakeRun(10, 10, "a")}, {MakeRun(10, 10, "b")}});
  }
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"RPT0001.HTM", "RPT0002.HTM"}));
  std::string page = test::ReadFile(dir.File("RPT0002.HTM"));
  EXPECT_EQ(page.rfind(A4Head, 0), 0u) << page;
  // This job does not say which page is the last, so page 2 of 2 still links on to RPT0003.HTM.
  EXPECT_NE(page.find("<A HREF=\"RPT0001.HTM\">&lt&lt</A> <A HREF=\"RPT0003.HTM\">&gt&gt</A>"),
            std::string::npos)
      << page;

  TTempDir dir2;
  *VeltoFilters().HTMLOptions = THTMLFilterOptions();
  // Second half, the other way round: the CSS2 options are changed and the HTML writer must keep
  // its defaults. With UseFileName, rep.htm gives rep0001.htm and rep0002.htm, while table.htm
  // still becomes RPT0001.HTM.
  TCSS2FilterOptions& css2 = *VeltoFilters().CSS2Options;
  css2.Title = "<B>Sales</B>";  // HTML text: written as it is
  css2.PrevLinkText = "Back";
  css2.NextLinkText = "On";
  css2.UseFileName = true;
  {
    TCSS2Filter filter(dir2.File("rep.htm"));
    RunJob(filter, {{MakeRun(10, 10, "a")}, {MakeRun(10, 10, "b")}});
    THTMLFilter htmlFilter(dir2.File("table.htm"));
    RunJob(htmlFilter, {{MakeRun(10, 10, "a")}});
  }
  EXPECT_EQ(dir2.Files(), (std::vector<std::string>{"RPT0001.HTM", "rep0001.htm", "rep0002.htm"}));
  page = test::ReadFile(dir2.File("rep0002.htm"));
  EXPECT_EQ(page.rfind("<HTML>\r\n" + Meta + "<TITLE><B>Sales</B></TITLE>\r\n", 0), 0u) << page;
  EXPECT_NE(page.find("<A HREF=\"rep0001.htm\">Back</A> <A HREF=\"rep0003.htm\">On</A>"), std::string::npos)
      << page;
  std::string table = test::ReadFile(dir2.File("RPT0001.HTM"));
  EXPECT_EQ(table.rfind("<HTML>\r\n" + Meta + "<TITLE></TITLE>\r\n<HEAD>", 0), 0u) << table;
  EXPECT_NE(table.find("<A HREF=\"RPT0002.HTM\">&gt&gt</A>"), std::string::npos) << table;
}

TEST_F(CSS2Filter, PageFileThatCannotBeCreated) {
  TTempDir dir;
  // A directory that already has the page's name makes opening the file fail even for root, which
  // a read-only file would not.
  std::filesystem::create_directory(dir.File("RPT0001.HTM"));
  TCSS2Filter filter(dir.File("report.htm"));
  try {
    RunJob(filter, {{MakeRun(10, 10, "a")}});
    // Reached only when the job throws nothing. An exception of another type passes the handler
    // and fails the test too.
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_EQ(std::string(e.what()), "File Error: " + dir.File("RPT0001.HTM") + ": Is a directory");
  }
}

TEST_F(CSS2Filter, RegisteredRightAfterHTML) {
  const auto& filters = ExportFilterLibrary.Filters();
  // The library lists pointers to class descriptors, so the search is by address and relies on
  // FilterClassOf returning the same object at each call.
  auto css2 = std::find(filters.begin(), filters.end(), &FilterClassOf<TCSS2Filter>());
  // Both checks are fatal because the lines below dereference css2 and the entry before it.
  ASSERT_NE(css2, filters.end());
  ASSERT_NE(css2, filters.begin());
  EXPECT_EQ((*(css2 - 1))->FilterName, "HTML File");
  EXPECT_EQ((*css2)->FilterName, "CSS2 File");
  EXPECT_EQ((*css2)->Description, "CSS2 File");
  EXPECT_EQ((*css2)->Extension, "HTM");

  TCSS2FilterOptions& options = *VeltoFilters().CSS2Options;
  // Hiding the writer takes its class out of the library and must leave the HTML writer's there.
  // The checks in between are not fatal, so the class is put back for later tests even if one
  // fails.
  options.SetVisible(false);
  EXPECT_FALSE(ExportFilterLibrary.Contains(FilterClassOf<TCSS2Filter>()));
  EXPECT_TRUE(ExportFilterLibrary.Contains(FilterClassOf<THTMLFilter>()));
  options.SetVisible(true);
  EXPECT_TRUE(ExportFilterLibrary.Contains(FilterClassOf<TCSS2Filter>()));
}

}  // namespace
}  // namespace velto
