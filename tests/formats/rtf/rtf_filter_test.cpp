#include "formats/rtf/rtf_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/fixed_size_filter.h"
#include "support/test_support.h"
#include <velto/filter_library.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TRun;
using test::TTempDir;

using TSizedRTF = test::TFixedSizeFilter<TRTFFilter>;

const std::string Header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720";
const std::string TimesOnly = "{\\fonttbl{\\f0\\fnil Times New Roman;}}";
const std::string BlackOnly = "{\\colortbl;\\red000\\green000\\blue000;}";
const std::string A4 = "\\paperw11905\\paperh16837";
const std::string Margins = "\\margl141\\margr141\\margt141\\margb141\r\n";

const TFont Times = MakeFont("Times New Roman", 12);

// The document between the margins line and the closing brace.
std::string Body(const std::string& Document) {
  std::size_t start = Document.find("\r\n") + 2;
  return Document.substr(start, Document.size() - start - 3);
}

TEST(RTFFilter, WorkedExampleGivesTheWholeDocument) {
  TTempDir dir;
  TSizedRTF filter(dir.File("report.rtf"));
  filter.SetSize("Name", 6000, 4500);
  filter.SetSize("12.50", 3000, 4500);
  RunJob(
      filter,
      {{MakeRun(50, 100, "Name", MakeFont("Arial", 10)),
        MakeRun(150, 100, "12.50", MakeFont("Times New Roman", 12, {TFontStyle::fsBold}), taRightJustify)}});
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"report.rtf"});
  EXPECT_EQ(filter.WrittenFiles(), std::vector<std::string>{dir.File("report.rtf")});
  EXPECT_TRUE(SameBytes(
      test::ReadFile(dir.File("report.rtf")),
      Header + "{\\fonttbl{\\f0\\fnil Times New Roman;}{\\f1\\fnil Arial;}}" + BlackOnly + A4 + Margins +
          "\\pard\\sl-425\\par \r\n"
          // the right-aligned text would stand from 10 to 13 mm, 2 mm left of its anchor, but Name
          // reaches 11 mm: it follows Name, its stop at 14 mm
          "\\sl-255\\tx142\\tqr\\tx653 \\tab \\f1 \\fs20 Name\\plain \\tab \\b 12.50\\plain "
          "\\par \\pard \r\n"
          "\\pard }\r\n"));
}

// One run at the left margin and the top of the paper, 4.5 mm high: no spacing paragraph, no tab
// stop, no indent.
struct TRunCase {
  const char* Why;
  TRun Run;
  std::string Expected;    // the run as the body holds it
  std::string ColorTable;  // empty: black alone
};

TEST(RTFFilter, RunFormatting) {
  const TRunCase cases[] = {
      {"default font and size: bare text", MakeRun(25, 0, "Plain", Times), "Plain", ""},
      {"name compared case-sensitively, looked up without case",
       MakeRun(25, 0, "t", MakeFont("times new roman", 12)), "\\f0 t\\plain ", ""},
      {"white text like black", MakeRun(25, 0, "w", MakeFont("Times New Roman", 12, {}, clWhite)), "w", ""},
      {"black background, as character shading too", MakeRun(25, 0, "b", Times, taLeftJustify, clBlack),
       "\\cb1\\chcbpat1 b\\plain ", ""},
      {"white text on a coloured background keeps its colour",
       MakeRun(25, 0, "w", MakeFont("Times New Roman", 12, {}, clWhite), taLeftJustify, clNavy),
       "\\cb2\\chcbpat2 \\cf3 w\\plain ",
       "{\\colortbl;\\red000\\green000\\blue000;\\red000\\green000\\blue128;\\red255\\green255\\blue255;}"},
      {"first colour after black is 2", MakeRun(25, 0, "r", MakeFont("Times New Roman", 12, {}, clRed)),
       "\\cf2 r\\plain ", "{\\colortbl;\\red000\\green000\\blue000;\\red255\\green000\\blue000;}"},
      {"background before text colour",
       MakeRun(25, 0, "y", MakeFont("Times New Roman", 12, {}, 0xFF8000), taLeftJustify, clYellow),
       "\\cb2\\chcbpat2 \\cf3 y\\plain ",
       "{\\colortbl;\\red000\\green000\\blue000;\\red255\\green255\\blue000;\\red000\\green128\\blue255;}"},
      {"system colour resolved into the table",
       MakeRun(25, 0, "s", MakeFont("Times New Roman", 12, {}, clWindowText)), "\\cf1 s\\plain ", ""},
      {"other size in half-points",
       MakeRun(25, 0, "x",
               MakeFont("Times New Roman", 9,
                        {TFontStyle::fsStrikeOut, TFontStyle::fsUnderline, TFontStyle::fsBold,
                         TFontStyle::fsItalic})),
       "\\fs18 \\i \\b \\ul \\strike x\\plain ", ""},
      {"strike-out alone", MakeRun(25, 0, "k", MakeFont("Times New Roman", 12, {TFontStyle::fsStrikeOut})),
       "\\strike k\\plain ", ""},
      {"digits stay text after the prefix", MakeRun(25, 0, "2024", Times), "2024", ""},
      {"backslash and braces escaped", MakeRun(25, 0, "a\\b{c}", Times), "a\\\\b\\{c\\}", ""},
      {"bytes above 127 as they are", MakeRun(25, 0, "\xC4\xE9", Times), "\xC4\xE9", ""},
      // A reader ignores CR and LF: each break is a \line, CR LF one break, LF CR two.
      {"CR LF one line break", MakeRun(25, 0, "first\r\nsecond", Times), "first\\line second", ""},
      {"a lone CR and a lone LF each a line break", MakeRun(25, 0, "a\rb\nc", Times), "a\\line b\\line c",
       ""},
      {"LF CR, CR CR LF: two breaks each", MakeRun(25, 0, "a\n\rb\r\r\nc", Times),
       "a\\line \\line b\\line \\line c", ""},
      {"breaks at the ends; a space after a break stays text", MakeRun(25, 0, "\r\n x\r\n", Times),
       "\\line  x\\line ", ""},
  };
  for (const TRunCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    TSizedRTF filter(dir.File("r.rtf"));
    filter.SetSize(c.Run.Text, 3000, 4500);
    RunJob(filter, {{c.Run}});
    std::string doc = test::ReadFile(dir.File("r.rtf"));
    EXPECT_TRUE(SameBytes(Body(doc), "\\sl-255 " + c.Expected + "\\par \\pard \r\n\\pard "));
    EXPECT_NE(doc.find(c.ColorTable.empty() ? BlackOnly : c.ColorTable), std::string::npos) << doc;
  }
}

TEST(RTFFilter, FontTableKeepsFirstSpellingAndEscapesNames) {
  TTempDir dir;
  TSizedRTF filter(dir.File("r.rtf"));
  // A semicolon would end the entry: it is written as the character it is, \'3b. Names that differ
  // only by it are different fonts.
  RunJob(filter,
         {{MakeRun(0, 0, "a", MakeFont("Arial", 12)), MakeRun(0, 100, "b", MakeFont("ARIAL", 12)),
           MakeRun(0, 200, "c", MakeFont("Odd;Name{x}\\", 12)),
           MakeRun(0, 300, "d", MakeFont("OddName{x}\\", 12)), MakeRun(0, 400, "e", MakeFont(";", 12))}});
  std::string doc = test::ReadFile(dir.File("r.rtf"));
  EXPECT_NE(
      doc.find("{\\fonttbl{\\f0\\fnil Times New Roman;}{\\f1\\fnil Arial;}"
               "{\\f2\\fnil Odd\\'3bName\\{x\\}\\\\;}{\\f3\\fnil OddName\\{x\\}\\\\;}{\\f4\\fnil \\'3b;}}"),
      std::string::npos)
      << doc;
  for (const char* run : {"\\f1 b\\plain ", "\\f2 c\\plain ", "\\f3 d\\plain ", "\\f4 e\\plain "})
    EXPECT_NE(doc.find(run), std::string::npos) << run << " in " << doc;
}

// One line of runs, 3 mm wide unless a case says otherwise; the margin is 141 twips (2.5 mm).
// Right-aligned text ends 2 mm left of its anchor, centred text is centred on it.
struct TSizedRun {
  TRun Run;
  std::int32_t Width = 3000;  // µm
};

struct TTabCase {
  const char* Why;
  std::vector<TSizedRun> Line;
  std::string Expected;  // the paragraph up to its mark
};

TEST(RTFFilter, TabStopsStandWhereTheTextIs) {
  const TTabCase cases[] = {
      {"left at the margin: no stop; centre stop on the anchor, left stop at the start",
       {{MakeRun(25, 0, "A", Times)},
        {MakeRun(500, 0, "B", Times, taCenter)},
        {MakeRun(1000, 0, "C", Times)}},
       "\\sl-255\\tqc\\tx2693\\tx5528 A\\tab B\\tab C"},
      {"a line break goes on at the run's own stop",
       {{MakeRun(25, 0, "A\r\na", Times)},
        {MakeRun(500, 0, "B\nb", Times, taCenter)},
        {MakeRun(1000, 0, "C\r\nc\rc", Times)}},
       "\\sl-255\\tqc\\tx2693\\tx5528 A\\line a\\tab B\\line \\tab b\\tab C\\line \\tab \\tab c\\line \\tab "
       "\\tab c"},
      {"right stop at the end of the text, 2 mm left of the anchor (98 mm)",
       {{MakeRun(1000, 0, "A", Times, taRightJustify)}},
       "\\sl-255\\tqr\\tx5414 \\tab A"},
      {"left stop just right of the margin", {{MakeRun(25.05, 0, "A", Times)}}, "\\sl-255\\tx1 \\tab A"},
      {"near the right margin: a centre stop at 200 mm, a right stop at 207 mm",
       {{MakeRun(2000, 0, "C", Times, taCenter)}, {MakeRun(2090, 0, "A", Times, taRightJustify)}},
       "\\sl-255\\tqc\\tx11197\\tqr\\tx11594 \\tab C\\tab A"},
      {"a right stop past the right margin, at 208 mm",
       {{MakeRun(2100, 0, "A", Times, taRightJustify)}},
       "\\sl-255\\tqr\\tx11651 \\tab A"},
      {"left of the margin: a negative indent at 1 mm", {{MakeRun(10, 0, "A", Times)}}, "\\sl-255\\li-85 A"},
      {"right-aligned text from 1 to 4 mm begins the line at its start",
       {{MakeRun(60, 0, "A", Times, taRightJustify)}, {MakeRun(100, 0, "B", Times)}},
       "\\sl-255\\li-85\\tx425 A\\tab B"},
      {"text left of the paper's edge starts at the edge; the next run follows it",
       {{MakeRun(0, 0, "A", Times, taRightJustify)}, {MakeRun(10, 0, "B", Times)}},
       "\\sl-255\\li-141\\tx29 A\\tab B"},
  };
  const TTabCase order[] = {
      {"a right-aligned run anchored right of a left run but ending left of it comes first",
       {{MakeRun(500, 0, "A", Times)}, {MakeRun(510, 0, "B", Times, taRightJustify)}},
       "\\sl-255\\tqr\\tx2636\\tx2693 \\tab B\\tab A"},
      {"a left run where a right-aligned text ends: its stop one twip further",
       {{MakeRun(500, 0, "B", Times)}, {MakeRun(520, 0, "A", Times, taRightJustify)}},
       "\\sl-255\\tqr\\tx2693\\tx2694 \\tab A\\tab B"},
      {"a right-aligned text that begins inside the run before it follows that run (ends at 63 mm)",
       {{MakeRun(500, 0, "Wide", Times), 10000}, {MakeRun(600, 0, "B", Times, taRightJustify)}},
       "\\sl-255\\tx2693\\tqr\\tx3430 \\tab Wide\\tab B"},
      {"a left run inside a wide right-aligned text follows it",
       {{MakeRun(800, 0, "A", Times)}, {MakeRun(850, 0, "Wide", Times, taRightJustify), 10000}},
       "\\sl-255\\tqr\\tx4564\\tx4565 \\tab Wide\\tab A"},
  };
  auto check = [](const TTabCase& c) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    TSizedRTF filter(dir.File("r.rtf"));
    TPage line;
    for (const TSizedRun& run : c.Line) {
      filter.SetSize(run.Run.Text, run.Width, 4500);
      line.push_back(run.Run);
    }
    RunJob(filter, {line});
    EXPECT_TRUE(SameBytes(Body(test::ReadFile(dir.File("r.rtf"))), c.Expected + "\\par \\pard \r\n\\pard "));
  };
  for (const TTabCase& c : cases) check(c);
  // Tab stops must increase along the line, and a line of text cannot overlap itself.
  for (const TTabCase& c : order) check(c);
}

// Runs at the left margin, 4.5 mm high unless height 0.
TEST(RTFFilter, SpacingParagraphsFollowTheLines) {
  TTempDir dir;
  TSizedRTF filter(dir.File("r.rtf"));
  for (const char* text : {"L0", "L1", "L2", "L3", "L4", "L6"}) filter.SetSize(text, 3000, 4500);
  filter.SetSize("L5", 3000, 0);
  RunJob(filter,
         {{MakeRun(25, 100, "L1", Times), MakeRun(25, 144.83, "L2", Times), MakeRun(25, 160, "L3", Times),
           MakeRun(25, 250, "L4", Times), MakeRun(25, 300, "L5", Times)},
          {},
          {MakeRun(25, 10, "L0", Times), MakeRun(25, 100, "L6", Times)}});
  EXPECT_TRUE(SameBytes(Body(test::ReadFile(dir.File("r.rtf"))),
                        // first line 425 twips below the top margin
                        "\\pard\\sl-425\\par \r\n\\sl-255 L1\\par \\pard \r\n"
                        // starts exactly at the bottom of L1: no spacing
                        "\\sl-255 L2\\par \\pard \r\n"
                        // overlaps L2 by 169 twips: no spacing; its line is shorter by 5/4 of that,
                        // so that its baseline, at 4/5 of the line, stands where it belongs, and the
                        // flow goes on from there: L4 stays 25 mm below the paper's top (1417
                        // twips = 1076 + 44 + 297)
                        "\\sl-44 L3\\par \\pard \r\n"
                        "\\pard\\sl-297\\par \r\n\\sl-255 L4\\par \\pard \r\n"
                        // height 0: no spacing of its own, no paragraph mark
                        "\\pard\\sl-28\\par \r\nL5"
                        "\\pard "
                        // the next page starts again from the top margin; a line above the margin
                        // gets no spacing and moves the flow down by its height
                        "\\sl-255 L0\\par \\pard \r\n"
                        "\\pard\\sl-170\\par \r\n\\sl-255 L6\\par \\pard \r\n\\pard "));
}

// A line whose baseline would lie above the flow (a small text within the height of a tall one) is
// a twip high, its text raised the rest of the way in half points; a line drawn before the line it
// overlaps is not pulled over it, as the word processor would cover the later drawing.
TEST(RTFFilter, OverlappingLinesArePulledUpInDrawingOrder) {
  TTempDir dir;
  TSizedRTF filter(dir.File("r.rtf"));
  filter.SetSize("Tall", 3000, 10000);
  filter.SetSize("Small", 3000, 3000);
  for (const char* text : {"Over", "Under"}) filter.SetSize(text, 3000, 4500);
  RunJob(filter, {{MakeRun(25, 100, "Tall", Times), MakeRun(25, 130, "Small", Times),
                   MakeRun(25, 240, "Under", Times), MakeRun(25, 220, "Over", Times)}});
  EXPECT_TRUE(SameBytes(Body(test::ReadFile(dir.File("r.rtf"))),
                        "\\pard\\sl-425\\par \r\n\\sl-566 Tall\\par \\pard \r\n"
                        // 395 twips above the flow, 170 high: raised by 260 twips
                        "\\sl-1 \\up26 Small\\plain \\par \\pard \r\n"
                        "\\pard\\sl-114\\par \r\n\\sl-255 Over\\par \\pard \r\n"
                        // drawn before Over: below it, as high as it is
                        "\\sl-255 Under\\par \\pard \r\n\\pard "));
}

TEST(RTFFilter, JobWithoutItemsKeepsThePreviousMargins) {
  TTempDir dir;
  TRTFFilter filter(dir.File("r.rtf"));
  RunJob(filter, {TPage{}});
  EXPECT_TRUE(SameBytes(test::ReadFile(dir.File("r.rtf")),
                        Header + TimesOnly + BlackOnly + A4 + "\\margl0\\margr0\\margt0\\margb0\r\n}\r\n"));
  RunJob(filter, {{MakeRun(0, 0, "x", MakeFont("Arial", 12, {}, clRed))}});
  RunJob(filter, {});
  EXPECT_TRUE(
      SameBytes(test::ReadFile(dir.File("r.rtf")), Header + TimesOnly + BlackOnly + A4 + Margins + "}\r\n"));
}

TEST(RTFFilter, PaperSizeOnlyWhereItDiffersFromLetter) {
  EXPECT_EQ(TRTFFilter::PaperSize(12240, 15840), "");
  EXPECT_EQ(TRTFFilter::PaperSize(12240, 16837), "\\paperh16837");
  EXPECT_EQ(TRTFFilter::PaperSize(11905, 15840), "\\paperw11905");
  EXPECT_EQ(TRTFFilter::PaperSize(12239, 15839), "\\paperw12239\\paperh15839");

  // US Letter from the engine converts to one twip less each way.
  TTempDir dir;
  TRTFFilter filter(dir.File("r.rtf"));
  RunJob(filter, {}, 2159, 2794);
  EXPECT_TRUE(SameBytes(test::ReadFile(dir.File("r.rtf")), Header + TimesOnly + BlackOnly +
                                                               "\\paperw12239\\paperh15839" +
                                                               "\\margl0\\margr0\\margt0\\margb0\r\n}\r\n"));
}

TEST(RTFFilter, FontAndColourNumbers) {
  TRTFFilter filter("unused.rtf");
  EXPECT_EQ(filter.FontIndex("Arial"), 0);
  EXPECT_EQ(filter.FontIndex("Courier New"), 1);
  EXPECT_EQ(filter.FontIndex("ARIAL"), 0);
  EXPECT_EQ(filter.ColorIndex(clBlack), 1);
  EXPECT_EQ(filter.ColorIndex(clRed), 2);
  EXPECT_EQ(filter.ColorIndex(clWindowText), 1);  // resolves to black
  EXPECT_EQ(filter.ColorIndex(0xFF8000), 3);
  EXPECT_EQ(filter.ColorIndex(clBtnFace), 4);  // resolves to silver

  // Many entries keep their numbers of first use; a name's letter case does not matter (ASCII
  // letters only, as SameText compares).
  for (int i = 0; i < 3000; ++i) {
    EXPECT_EQ(filter.ColorIndex(static_cast<TColor>(0x010000 + i)), 5 + i);
    EXPECT_EQ(filter.FontIndex("Face " + std::to_string(i)), 2 + i);
  }
  for (int i = 2999; i >= 0; i -= 7) {
    EXPECT_EQ(filter.ColorIndex(static_cast<TColor>(0x010000 + i)), 5 + i);
    EXPECT_EQ(filter.FontIndex("FACE " + std::to_string(i)), 2 + i);
  }
  EXPECT_EQ(filter.FontIndex("arial"), 0);
  EXPECT_EQ(filter.FontIndex("\xC4rial"), 3002);  // a letter beyond ASCII keeps its case
  EXPECT_EQ(filter.FontIndex("\xE4rial"), 3003);
}

// The body goes to a temporary file past its memory limit; the document is the same.
TEST(RTFFilter, ALongBodyGivesTheSameDocumentFromTheTemporaryFile) {
  std::vector<TPage> pages(40);
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (int line = 0; line < 50; ++line)
      pages[p].push_back(MakeRun(100 + line % 3 * 500, 100 + line * 50,
                                 "page " + std::to_string(p) + " line " + std::to_string(line) + " {x}\r\n",
                                 MakeFont(line % 2 ? "Arial" : "Courier New", 10), taLeftJustify,
                                 static_cast<TColor>(0x100000 * line + p)));
  TTempDir dir;
  TRTFFilter whole(dir.File("whole.rtf"));
  RunJob(whole, pages);
  EXPECT_FALSE(whole.BodySpilled());
  for (std::size_t limit : {std::size_t{0}, std::size_t{10000}}) {
    SCOPED_TRACE(limit);
    TRTFFilter spilled(dir.File("spilled.rtf"));
    spilled.SetBodyMemoryLimit(limit);
    RunJob(spilled, pages);
    EXPECT_TRUE(spilled.BodySpilled());
    EXPECT_TRUE(SameBytes(test::ReadFile(dir.File("spilled.rtf")), test::ReadFile(dir.File("whole.rtf"))));
    // The next job of the same writer starts afresh.
    RunJob(spilled, {{MakeRun(25, 0, "x", Times)}});
    EXPECT_FALSE(spilled.BodySpilled());
    TRTFFilter fresh(dir.File("fresh.rtf"));
    RunJob(fresh, {{MakeRun(25, 0, "x", Times)}});
    EXPECT_TRUE(SameBytes(test::ReadFile(dir.File("spilled.rtf")), test::ReadFile(dir.File("fresh.rtf"))));
  }
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"fresh.rtf", "spilled.rtf", "whole.rtf"}));
}

TEST(RTFFilter, RegisteredRightBeforeHTML) {
  const auto& filters = ExportFilterLibrary.Filters();
  auto rtf = std::find(filters.begin(), filters.end(), &FilterClassOf<TRTFFilter>());
  ASSERT_NE(rtf, filters.end());
  ASSERT_NE(rtf + 1, filters.end());
  EXPECT_EQ((*(rtf + 1))->FilterName, "HTML File");
  EXPECT_EQ((*rtf)->FilterName, "RTF File");
  EXPECT_EQ((*rtf)->Description, "RTF File");
  EXPECT_EQ((*rtf)->Extension, "RTF");

  TRTFFilterOptions& options = *VeltoFilters().RTFOptions;
  options.SetVisible(false);
  EXPECT_FALSE(ExportFilterLibrary.Contains(FilterClassOf<TRTFFilter>()));
  options.SetVisible(true);
  EXPECT_TRUE(ExportFilterLibrary.Contains(FilterClassOf<TRTFFilter>()));
  EXPECT_TRUE(options.Visible());
}

}  // namespace
}  // namespace velto
