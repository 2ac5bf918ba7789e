/*
 * Exports small jobs through the HTML table filter into a temporary folder and compares the
 * resulting page files with expected text. Layout tests drive the filter through THTMLProbe, which
 * feeds hand-placed lines straight to the band calls; tests of naming, links, print rules and
 * errors run a whole job through RunJob. The layout tests strip the fixed page head with Body, so
 * they hold only while Head matches what the filter writes for A4 and default options. The options
 * are reached through VeltoFilters and outlive a filter, so a test that changes them puts the
 * defaults back before it checks results.
 */
#include "formats/web/html_filter.h"

#include <gtest/gtest.h>

#include <tuple>

#include "formats/web/web_page.h"
#include "platform/classlib/units.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::MicronsForPixels;
using test::ReadFile;
using test::RunJob;
using test::SameBytes;
using test::TRun;
using test::TTempDir;

// The exact start of a page for A4 paper and an empty title. Body skips this many characters
// without comparing them, so a change to the written head must be made here too, or the layout
// tests will cut their pages at the wrong place.
const std::string Head =
    "<HTML>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n"
    "<TITLE></TITLE>\r\n<HEAD>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\n"
    "  TD { font-size: 10pt; font-family: sans-serif }\r\n"
    "  TABLE { table-layout: fixed }\r\n"
    "  TBODY, TR:not([VALIGN]) { display: contents }\r\n"
    "  TD:not([WIDTH]) { display: table-caption }\r\n"
    "  TD[NOWRAP] { line-height: 1 }\r\n"
    "  TD[BGCOLOR]::first-line { background-color: inherit }\r\n"
    "  TD[ALIGN=RIGHT] { direction: rtl }\r\n"
    "  TD[ALIGN=RIGHT] > SPAN { direction: ltr; unicode-bidi: isolate }\r\n"
    // printed on one sheet of the job's paper, A4 here, as on the screen
    "  @page { size: 210mm 297mm; margin: 0 }\r\n"
    "  @media print { H1 { display: none } * { -webkit-print-color-adjust: exact; print-color-adjust: exact "
    "} }\r\n"
    "-->\r\n</STYLE>\r\n</HEAD>\r\n"
    "<BODY LEFTMARGIN=0 TOPMARGIN=0>\r\n";

// Replays hand-made lines, so that cell sizes are exactly those of the items.
class THTMLProbe : public THTMLFilter {
 public:
  using THTMLFilter::THTMLFilter;
  // Takes the lines by value because each band holds only pointers to the items: the copy keeps
  // them alive and in place until FinishPage returns. Each inner vector becomes one band, handed
  // over in the order given, not sorted by height.
  void Page(std::int32_t StartBottom, std::vector<std::vector<TReportItem>> Lines) {
    StartPage();
    // Set after StartPage so that the test's value is the one the first line is measured from.
    // With 60 here and a first line at 100, the filter has to write a spacer of 40 pixels.
    LastBottom = StartBottom;
    for (auto& line : Lines) {
      StartBand();
      TReportBand band;
      for (auto& item : line) band.push_back(&item);
      ProcessBand(band);
      FinishBand();
    }
    FinishPage();
  }
  // The flow position in pixels: where the last row ended, and the point from which the next
  // line's spacer or pull-up is measured.
  std::int32_t Bottom() const { return LastBottom; }
};

// A left-aligned run: its text starts at its anchor.
TReportItem Item(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const TFont& font,
                 std::string text) {
  // The item keeps the address of the font, not a copy, so the font passed in must outlive the
  // item and the export that uses it.
  TReportItem item;
  // Positions and sizes are given in pixels and converted to the item's own unit, so the filter's
  // conversion back must return the same whole pixels for the expected widths to match.
  item.Left = item.TextLeft = MicronsForPixels(x);
  item.Top = MicronsForPixels(y);
  item.Width = MicronsForPixels(w);
  item.Height = MicronsForPixels(h);
  item.Font = &font;
  item.Text = std::move(text);
  return item;
}

// Returns the tables of a page: what lies between the fixed head and the navigation line. A page
// without a navigation line is returned to its end, closing tags included. The page must be at
// least as long as Head, since substr throws when its start lies past the end.
std::string Body(const std::string& page) {
  std::size_t from = Head.size();
  std::size_t to = page.find("<H1>");
  return page.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Traces one cell through the arithmetic. The flow starts at 60 and the text at 100, so the spacer
// row is 40 high; the row ends at 100 + 16 = 116. A4 is 793 whole pixels wide, which leaves a
// filler of 793 - 75 - 120 = 598.
TEST(HTMLFilter, WorkedExampleByteForByte) {
  TTempDir dir;
  THTMLProbe filter(dir.File("report.htm"));
  TFont bold{"Arial", 12, {TFontStyle::fsBold}, clBlack};
  // The run's font is also the one given to Start, yet the expected cell still carries a full
  // STYLE: matching the font passed to Start does not suppress it.
  filter.Start(2100, 2970, bold);
  filter.Page(60, {{Item(75, 100, 120, 16, bold, "Total")}});
  EXPECT_EQ(filter.Bottom(), 116);
  filter.Finish();
  std::string page = ReadFile(dir.File("RPT0001.HTM"));
  EXPECT_TRUE(SameBytes(page.substr(0, Head.size()), Head));
  EXPECT_TRUE(
      SameBytes(Body(page),
                "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n"
                "<TR><TD HEIGHT=40></TD>\r\n"
                "<TR VALIGN=TOP><TD WIDTH=75></TD><TD WIDTH=120 HEIGHT=16 NOWRAP STYLE=\"font-size: 12pt; "
                "font-family: Arial; color: #000000; font-weight: bold;\">Total</TD>"
                "<TD WIDTH=598></TD>\r\n</TABLE>\r\n"));
}

// Varies one cell's font, colours, alignment and text while its place stays fixed, so only the
// attributes after NOWRAP differ. A default-made font on white, left-aligned, adds no attributes
// at all; a single difference in the font brings out size, family and colour together.
TEST(HTMLFilter, CellAttributes) {
  TFont plain;
  TFont navy{"Arial", 10, {}, clNavy};
  TFont lower{"arial", 10, {}, clBlack};
  TFont system{"Arial", 10, {}, clHighlight};
  TFont styled{
      "Times New Roman", 9, {TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}, clRed};
  TFont struck{"Arial", 10, {TFontStyle::fsStrikeOut}, clBlack};
  TFont quoted{"A\"<&>", 10, {}, clBlack};
  struct {
    const char* Name;
    // A reference, so the fonts have to be declared before the table and live as long as it does.
    const TFont& Font;
    TColor Background;
    TAlignment Alignment;
    std::string Text;
    std::string Cell;  // the text cell as written, from its attributes after NOWRAP on
  } cases[] = {
      {"plain", plain, clWhite, taLeftJustify, "a", ">a</TD>"},
      {"navy text", navy, clWhite, taLeftJustify, "a",
       " STYLE=\"font-size: 10pt; font-family: Arial; color: #000080;\">a</TD>"},
      {"name compared with case", lower, clWhite, taLeftJustify, "a",
       " STYLE=\"font-size: 10pt; font-family: arial; color: #000000;\">a</TD>"},
      {"system colour resolved", system, clWhite, taLeftJustify, "a",
       " STYLE=\"font-size: 10pt; font-family: Arial; color: #0A246A;\">a</TD>"},
      {"styles, underline and strike-out in one decoration", styled, clWhite, taLeftJustify, "a",
       " STYLE=\"font-size: 9pt; font-family: Times New Roman; color: #FF0000; font-style: italic; "
       "text-decoration: underline line-through;\">a</TD>"},
      {"strike-out alone needs a style", struck, clWhite, taLeftJustify, "a",
       " STYLE=\"font-size: 10pt; font-family: Arial; color: #000000; text-decoration: "
       "line-through;\">a</TD>"},
      {"black background, right", plain, clBlack, taRightJustify, "a",
       " BGCOLOR= #000000 ALIGN=RIGHT><SPAN>a</SPAN></TD>"},
      {"yellow background centred", plain, clYellow, taCenter, "a", " BGCOLOR= #FFFF00 ALIGN=CENTER>a</TD>"},
      {"text escaped", plain, clWhite, taLeftJustify, "<b>&amp;</b>", ">&lt;b&gt;&amp;amp;&lt;/b&gt;</TD>"},
      {"font name quoted and escaped", quoted, clWhite, taLeftJustify, "a",
       " STYLE=\"font-size: 10pt; font-family: 'A&quot;&lt;&amp;&gt;'; color: #000000;\">a</TD>"},
  };
  for (auto& c : cases) {
    // A new folder and filter for each case, so that every case writes RPT0001.HTM and nothing
    // carries over from the case before.
    TTempDir dir;
    THTMLProbe filter(dir.File("r.htm"));
    filter.Start(2100, 2970, plain);
    // At top 0 with the flow starting at 0 there is no spacer row. The cell covers pixels 10 to
    // 30, which gives the constant filler of 793 - 30 = 763.
    TReportItem item = Item(10, 0, 20, 16, c.Font, c.Text);
    item.Color = c.Background;
    item.Alignment = c.Alignment;
    filter.Page(0, {{item}});
    filter.Finish();
    std::string body = Body(ReadFile(dir.File("RPT0001.HTM")));
    EXPECT_EQ(body,
              "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n<TR VALIGN=TOP><TD WIDTH=10></TD>"
              "<TD WIDTH=20 HEIGHT=16 NOWRAP" +
                  c.Cell + "<TD WIDTH=763></TD>\r\n</TABLE>\r\n")
        << c.Name;
  }
}

// A run whose text starts at TextLeft pixels, away from its anchor.
TReportItem Aligned(TReportItem Item, TAlignment Alignment, std::int32_t TextLeft) {
  // Left keeps the anchor while TextLeft moves, so a test can make the order of the anchors differ
  // from the order in which the texts start.
  Item.Alignment = Alignment;
  // The size is converted without its sign and then negated, so -20 becomes exactly the opposite
  // of 20 however the conversion rounds.
  Item.TextLeft = TextLeft < 0 ? -MicronsForPixels(-TextLeft) : MicronsForPixels(TextLeft);
  return Item;
}

// Cells are laid out from where the texts start. In the first line r covers 40 to 70 and l starts
// at 100, so the gap is 30 and the filler 793 - 120 = 673. In the second, c is moved from -20 to 0
// and ends at 60, leaving 40 before a; b would start inside a, so its gap is 0 and it follows at
// 150, with 793 - 170 = 623 left over.
TEST(HTMLFilter, CellsWhereTheTextsStartRowsGapsAndFillers) {
  TTempDir dir;
  THTMLProbe filter(dir.File("r.htm"));
  TFont f;
  filter.Start(2100, 2970, f);
  // The vertical steps: the first line ends at 26, so the second, at 30, gets a spacer of 4 and
  // ends at 46. The third, at 40, is pulled up by 6 and ends at 56, which puts the fourth, at 60,
  // another 4 below it.
  filter.Page(0,
              {
                  // In anchor order l, r; the text of the right-aligned r starts first.
                  {Item(100, 10, 20, 16, f, "l"), Aligned(Item(200, 10, 30, 16, f, "r"), taRightJustify, 40)},
                  // c, centred on 10, starts left of the paper's edge; b starts inside a. Neither
                  // gap is negative.
                  {Aligned(Item(10, 30, 60, 16, f, "c"), taCenter, -20), Item(100, 30, 50, 16, f, "a"),
                   Item(130, 30, 20, 16, f, "b")},
                  // Starts 6 pixels above the bottom of the line before: its table is pulled up by
                  // them, and its row starts at its own top.
                  {Item(0, 40, 10, 16, f, "d")},
                  // Wider than the paper: no filler. The run of height 0 lets the next start a row.
                  {Item(0, 60, 900, 0, f, "e"), Item(900, 60, 10, 16, f, "g")},
              });
  filter.Finish();
  EXPECT_TRUE(SameBytes(
      Body(ReadFile(dir.File("RPT0001.HTM"))),
      "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n"
      "<TR><TD HEIGHT=10></TD>\r\n"
      "<TR VALIGN=TOP><TD WIDTH=40></TD><TD WIDTH=30 HEIGHT=16 NOWRAP ALIGN=RIGHT><SPAN>r</SPAN></TD>"
      "<TD WIDTH=30></TD><TD WIDTH=20 HEIGHT=16 NOWRAP>l</TD><TD WIDTH=673></TD>\r\n</TABLE>\r\n"
      "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n"
      "<TR><TD HEIGHT=4></TD>\r\n"
      "<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=60 HEIGHT=16 NOWRAP ALIGN=CENTER>c</TD>"
      "<TD WIDTH=40></TD><TD WIDTH=50 HEIGHT=16 NOWRAP>a</TD>"
      "<TD WIDTH=0></TD><TD WIDTH=20 HEIGHT=16 NOWRAP>b</TD><TD WIDTH=623></TD>\r\n</TABLE>\r\n"
      "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793 STYLE=\"margin-top: -6px;\">\r\n"
      "<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=16 NOWRAP>d</TD><TD "
      "WIDTH=783></TD>\r\n</TABLE>\r\n"
      "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793>\r\n"
      "<TR><TD HEIGHT=4></TD>\r\n"
      "<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=900 HEIGHT=0 NOWRAP>e</TD>"
      "<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=16 NOWRAP>g</TD>\r\n</TABLE>\r\n"));
}

// A line that begins above the bottom of the flow (the bottom of the table before it) is pulled up
// by the difference; the flow goes on from the bottom of its row, so the line after it stands at
// its own top, however far the pulled-up line reached.
TEST(HTMLFilter, OverlappingLinesArePulledUpAndTheFlowGoesOnFromThem) {
  const std::string table = "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=793";
  auto line = [](std::int32_t x, std::int32_t y, std::int32_t h, std::string text, std::int32_t order) {
    // Static because the returned item points to this font and is used long after the lambda has
    // returned.
    static const TFont f;
    TReportItem item = Item(x, y, 10, h, f, std::move(text));
    // The drawing order, independent of the order in which the lines are replayed. It decides
    // whether an overlapping line goes over or beneath the one before it.
    item.Order = order;
    return std::vector<TReportItem>{item};
  };
  // Replaces the top after the item is built, so that only a positive number is converted; the
  // height stays as it was.
  auto aboveTop = [](std::vector<TReportItem> line, std::int32_t pixels) {
    line[0].Top = -MicronsForPixels(pixels);
    return line;
  };
  // Title and page number: the title ends at 65, the number at 52 is pulled up by 13 and ends at
  // 63, and the next line at 70 needs 7 more and ends at 86. Drawing order: the second line, at 14
  // against a bottom of 26, is pulled up by 12 and, having the lower order, gets z-index -1. Above
  // the top: -5 + 16 = 11, so the line at 8 is pulled up by 3 and ends at 24.
  struct TCase {
    const char* Why;
    std::vector<std::vector<TReportItem>> Lines;
    std::int32_t Bottom;  // where the flow ends
    std::string Body;
  } cases[] = {
      {"a small page number within the title's height, then a line below both",
       {line(0, 45, 20, "title", 1), line(700, 52, 11, "page", 2), line(0, 70, 16, "next", 3)},
       86,
       table +
           ">\r\n<TR><TD HEIGHT=45></TD>\r\n<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=20 "
           "NOWRAP>title</TD><TD WIDTH=783></TD>\r\n</TABLE>\r\n" +
           table +
           " STYLE=\"margin-top: -13px;\">\r\n<TR VALIGN=TOP><TD WIDTH=700></TD><TD WIDTH=10 HEIGHT=11 "
           "NOWRAP>page</TD><TD WIDTH=83></TD>\r\n</TABLE>\r\n" +
           // 7 pixels below the page number's bottom, though only 5 below the title's
           table +
           ">\r\n<TR><TD HEIGHT=7></TD>\r\n<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=16 "
           "NOWRAP>next</TD><TD WIDTH=783></TD>\r\n</TABLE>\r\n"},
      {"a line drawn before the line it overlaps goes beneath it",
       {line(0, 10, 16, "over", 2), line(0, 14, 16, "under", 1)},
       30,
       table +
           ">\r\n<TR><TD HEIGHT=10></TD>\r\n<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=16 "
           "NOWRAP>over</TD><TD WIDTH=783></TD>\r\n</TABLE>\r\n" +
           table +
           " STYLE=\"margin-top: -12px;position: relative; z-index: -1;\">\r\n<TR VALIGN=TOP>"
           "<TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=16 NOWRAP>under</TD><TD WIDTH=783></TD>\r\n</TABLE>\r\n"},
      // Above the paper's top by 5 pixels: set from the top edge down, not pulled above it.
      {"a line above the paper's top, then one it overlaps",
       {aboveTop(line(0, 0, 16, "above", 1), 5), line(0, 8, 16, "below", 2)},
       24,
       table +
           ">\r\n<TD WIDTH=0></TD><TD WIDTH=10 HEIGHT=16 NOWRAP>above</TD><TD WIDTH=783></TD>\r\n"
           "</TABLE>\r\n" +
           table +
           " STYLE=\"margin-top: -3px;\">\r\n<TR VALIGN=TOP><TD WIDTH=0></TD><TD WIDTH=10 "
           "HEIGHT=16 NOWRAP>below</TD><TD WIDTH=783></TD>\r\n</TABLE>\r\n"},
  };
  // Not const, because the lines are moved out of the case; the expected bottom and body are still
  // read afterwards.
  for (TCase& c : cases) {
    TTempDir dir;
    THTMLProbe filter(dir.File("r.htm"));
    TFont f;
    filter.Start(2100, 2970, f);
    filter.Page(0, std::move(c.Lines));
    // FinishPage has already run inside Page, so this also requires the flow position to survive
    // the end of the page.
    EXPECT_EQ(filter.Bottom(), c.Bottom) << c.Why;
    filter.Finish();
    EXPECT_TRUE(SameBytes(Body(ReadFile(dir.File("RPT0001.HTM"))), c.Body)) << c.Why;
  }
}

// The paper goes into the print rules in millimetres, as the job gives it.
TEST(HTMLFilter, PrintRulesNameTheJobsPaper) {
  // Job sizes are in tenths of a millimetre: 2159 becomes 215.9mm, while 2970 becomes 297mm with
  // no decimal part. The second paper is wider than it is high, and the rule must keep width
  // before height. These pages don't match Head, so the rule is searched for instead.
  for (auto [width, height, rule] :
       {std::tuple{2159, 2794, "  @page { size: 215.9mm 279.4mm; margin: 0 }\r\n"},
        std::tuple{2970, 2100, "  @page { size: 297mm 210mm; margin: 0 }\r\n"}}) {
    TTempDir dir;
    THTMLFilter filter(dir.File("r.htm"));
    RunJob(filter, {{test::MakeRun(100, 100, "x", TFont{})}}, width, height);
    EXPECT_NE(ReadFile(dir.File("RPT0001.HTM")).find(rule), std::string::npos) << rule;
  }
}

// The job has four pages, the second empty, yet three files are expected: an empty page writes no
// file and uses up no number, so the links run straight from 1 to 2 to 3. Unless the last page is
// marked as such, it still gets a forward link, here to number 4.
TEST(HTMLFilter, NavigationAndFileNaming) {
  TRun run;
  run.Text = "x";
  struct {
    const char* Name;
    bool UseFileName;
    bool MarkLastPage;
    std::vector<std::string> Files;
    std::vector<std::string> Navigation;  // per page
  } cases[] = {
      {"defaults",
       false,
       false,
       {"RPT0001.HTM", "RPT0002.HTM", "RPT0003.HTM"},
       {"<H1><B><P ALIGN=CENTER><A HREF=\"RPT0002.HTM\">&gt&gt</A></B></H1>",
        "<H1><B><P ALIGN=CENTER><A HREF=\"RPT0001.HTM\">&lt&lt</A> <A "
        "HREF=\"RPT0003.HTM\">&gt&gt</A></B></H1>",
        "<H1><B><P ALIGN=CENTER><A HREF=\"RPT0002.HTM\">&lt&lt</A> <A "
        "HREF=\"RPT0004.HTM\">&gt&gt</A></B></H1>"}},
      {"named after the job file, last page marked",
       true,
       true,
       {"rep0001.htm", "rep0002.htm", "rep0003.htm"},
       {"<H1><B><P ALIGN=CENTER><A HREF=\"rep0002.htm\">&gt&gt</A></B></H1>",
        "<H1><B><P ALIGN=CENTER><A HREF=\"rep0001.htm\">&lt&lt</A> <A "
        "HREF=\"rep0003.htm\">&gt&gt</A></B></H1>",
        "<H1><B><P ALIGN=CENTER><A HREF=\"rep0002.htm\">&lt&lt</A></B></H1>"}},
  };
  for (auto& c : cases) {
    TTempDir dir;
    VeltoFilters().HTMLOptions->UseFileName = c.UseFileName;
    THTMLFilter filter(dir.File("rep.htm"));
    RunJob(filter, {{run}, {}, {run}, {run}}, 2100, 2970, c.MarkLastPage);
    // Put back before the checks, because a failing ASSERT leaves the test at once and would hand
    // the changed option on to later tests.
    VeltoFilters().HTMLOptions->UseFileName = false;
    EXPECT_EQ(dir.Files(), c.Files) << c.Name;  // the job file is gone
    for (std::size_t p = 0; p < c.Files.size(); ++p) {
      std::string page = ReadFile(dir.File(c.Files[p]));
      std::string tail = c.Navigation[p] + "</BODY>\r\n</HTML>\r\n";
      // Must stop the test on failure: with a page shorter than the tail, the unsigned subtraction
      // below would wrap round and substr would throw.
      ASSERT_GE(page.size(), tail.size());
      EXPECT_EQ(page.substr(page.size() - tail.size()), tail) << c.Name << " page " << p + 1;
    }
    std::vector<std::string> written;
    for (auto& f : c.Files) written.push_back(dir.File(f));
    // The filter reports full paths in page order, where the folder listing above gives bare
    // names.
    EXPECT_EQ(filter.WrittenFiles(), written);
  }
}

// A single page has no page before it and, marked as last, none after it, so the whole H1 line is
// left out and the closing tags follow the table directly.
TEST(HTMLFilter, OnePageReportMarkedLastHasNoNavigation) {
  TTempDir dir;
  THTMLFilter filter(dir.File("r.htm"));
  TRun run;
  run.Text = "x";
  RunJob(filter, {{run}}, 2100, 2970, true);
  std::string page = ReadFile(dir.File("RPT0001.HTM"));
  const std::string tail = "</TD>\r\n</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

// The title and link texts are options that may hold markup, so they reach the page unescaped,
// unlike the text of runs. The job's only page isn't marked as last, which is why it has a next
// link to find.
TEST(HTMLFilter, TitleAndLinkTextsAreWrittenAsTheyAre) {
  TTempDir dir;
  // A reference to the shared options, not a copy: the assignments below take effect for the
  // filter, and assigning a default-made object later resets them in place.
  THTMLFilterOptions& o = *VeltoFilters().HTMLOptions;
  o.Title = "<b>Sales</b> & more";
  o.NextLinkText = "<img src=next.png>";
  THTMLFilter filter(dir.File("r.htm"));
  TRun run;
  run.Text = "x";
  RunJob(filter, {{run}});
  o = THTMLFilterOptions();
  std::string page = ReadFile(dir.File("RPT0001.HTM"));
  EXPECT_NE(page.find("<TITLE><b>Sales</b> & more</TITLE>"), std::string::npos);
  EXPECT_NE(page.find("\"RPT0002.HTM\"><img src=next.png></A>"), std::string::npos);
}

// The error must name the full path of the page file and end with the system's own text for the
// failure, here the one for opening a folder for writing.
TEST(HTMLFilter, PageFileThatCannotBeCreatedIsAFileError) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("RPT0001.HTM"));  // a folder in the way, for root too
  THTMLFilter filter(dir.File("r.htm"));
  TRun run;
  run.Text = "x";
  try {
    RunJob(filter, {{run}});
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), ("File Error: " + dir.File("RPT0001.HTM") + ": Is a directory").c_str());
  }
}

// Opening /dev/full succeeds but writing to it fails for lack of space, so this covers failures
// that come after the file is open. A page this short may sit in a buffer until it is flushed or
// closed, so an error at that point must be reported too.
TEST(HTMLFilter, FailedWriteToAPageIsReported) {
  // The device is a feature of Linux and some other systems; elsewhere the test is skipped instead
  // of failing.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TTempDir dir;
  std::filesystem::create_symlink("/dev/full", dir.File("RPT0001.HTM"));
  THTMLFilter filter(dir.File("r.htm"));
  TRun run;
  run.Text = "x";
  try {
    RunJob(filter, {{run}});
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_STREQ(e.what(), ("File Error: " + dir.File("RPT0001.HTM") + ": No space left on device").c_str());
    // The outer error carries the message for the user and the nested one its cause. If nothing
    // were nested, rethrow_if_nested would simply return and this check would fail.
    EXPECT_THROW(std::rethrow_if_nested(e), EWriteError);  // the cause kept
  }
}

}  // namespace
}  // namespace velto
