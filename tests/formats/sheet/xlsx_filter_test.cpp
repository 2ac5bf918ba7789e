#include "formats/sheet/xlsx_filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>

#include "core/text_encoding.h"
#include "sheet_test_support.h"
#include <velto/exceptions.h>
#include <velto/option_setter.h>

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::RunJob;
using test::TextRun;
using test::TPage;
using test::TTempDir;

// One part of a workbook, as the zip reader of Python reads it.
std::string Part(const std::string& Workbook, const std::string& Name) {
  std::string out;
  const int status = test::RunCommand(
      "/usr/bin/python3 -c 'import sys, zipfile; "
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' " +
          test::ShellQuote(Workbook) + " " + test::ShellQuote(Name),
      &out);
  EXPECT_EQ(status, 0) << "the workbook does not unzip, or has no " << Name;
  return out;
}

// The cells of a worksheet part: reference, style number and content, "inline:TEXT" or "number:VALUE".
struct TCell {
  std::string Ref;
  // Stays 0 when the cell has no s attribute, which is the default the file format gives it.
  int Style;
  // Holds "blank" for a cell without content. Entities such as &lt; stay as the file has them, so
  // the tests expect escaped text.
  std::string Content;
  friend bool operator==(const TCell&, const TCell&) = default;
};
// Lets a failed EXPECT_EQ print a cell in readable form.
std::ostream& operator<<(std::ostream& out, const TCell& c) {
  return out << c.Ref << " s" << c.Style << " " << c.Content;
}
// Searches the text instead of parsing XML, so it depends on how the writer spells a cell: r comes
// first among the attributes, and values stand in double quotes.
std::vector<TCell> Cells(const std::string& Sheet) {
  std::vector<TCell> cells;
  auto between = [&Sheet](std::size_t From, const std::string& Open, const std::string& Close,
                          std::size_t End) {
    // End keeps the search inside the current cell. Without it, a cell that lacks an attribute
    // would be given the one of the next cell.
    const std::size_t a = Sheet.find(Open, From);
    if (a == std::string::npos || a > End) return std::string();
    const std::size_t b = Sheet.find(Close, a + Open.size());
    return Sheet.substr(a + Open.size(), b - a - Open.size());
  };
  // Having the r attribute in the pattern keeps <cols> and <col> elements from matching.
  for (std::size_t at = Sheet.find("<c r=\""); at != std::string::npos; at = Sheet.find("<c r=\"", at + 1)) {
    const std::size_t head = Sheet.find('>', at);
    // A self-closing cell ends at its own '>', so end equals head, and that is how it stays
    // "blank" below. Any other cell runs to its </c>.
    std::size_t end = Sheet[head - 1] == '/' ? head : Sheet.find("</c>", at);
    const std::string tag = Sheet.substr(at, head - at);
    TCell cell{between(at, "r=\"", "\"", head), 0, "blank"};
    const std::string style = between(at, "s=\"", "\"", head);
    if (!style.empty()) cell.Style = std::stoi(style);
    if (tag.find("t=\"inlineStr\"") != std::string::npos) {
      // The t element may carry an attribute such as xml:space, so the text is taken from after
      // the '>' of its tag.
      const std::size_t t = Sheet.find("<t", head);
      cell.Content =
          "inline:" + Sheet.substr(Sheet.find('>', t) + 1, Sheet.find("</t>", t) - Sheet.find('>', t) - 1);
    } else if (end != head) {
      cell.Content = "number:" + between(head, "<v>", "</v>", end);
    }
    cells.push_back(cell);
  }
  return cells;
}

// The cell formats (xf elements) of the styles part, in order, each as its XML.
std::vector<std::string> CellFormats(const std::string& Styles) {
  // The search is limited to cellXfs because cellStyleXfs holds xf elements too. Counting those
  // would shift the positions, and a cell's style number is a position in this list.
  const std::size_t from = Styles.find("<cellXfs");
  const std::size_t to = Styles.find("</cellXfs>");
  std::vector<std::string> xfs;
  // The first form is a self-closing xf, the second one with children such as an alignment. The
  // lazy .*? ends at the nearest </xf> instead of running on to the last.
  static const std::regex xf(R"re(<xf [^>]*/>|<xf [^>]*>.*?</xf>)re");
  // The regex iterators point into this string, so it needs a name and must live through the loop.
  const std::string part = Styles.substr(from, to - from);
  for (auto m = std::sregex_iterator(part.begin(), part.end(), xf); m != std::sregex_iterator(); ++m)
    xfs.push_back(m->str());
  return xfs;
}

// The n-th element named Tag (<font>, <fill>) of the styles part.
std::string Nth(const std::string& Styles, const std::string& Tag, int N) {
  // N counts from 0, as fontId and fillId do. The search starts at the list's opening tag and
  // steps N + 1 times, so N = 1 stops at the second element. The closing tag is not part of the
  // result.
  std::size_t at = Styles.find("<" + Tag + "s ");
  for (int i = 0; i <= N; ++i) at = Styles.find("<" + Tag + ">", at + 1);
  return Styles.substr(at, Styles.find("</" + Tag + ">", at) - at);
}

int Attribute(const std::string& Xml, const std::string& Name) {
  // A missing attribute gives -1, which cannot be mistaken for id 0. For one that is found, stoi
  // stops at the closing quote.
  const std::size_t at = Xml.find(Name + "=\"");
  return at == std::string::npos ? -1 : std::stoi(Xml.substr(at + Name.size() + 2));
}

std::string Export(const TTempDir& Dir, const std::vector<TPage>& Pages,
                   std::vector<std::string>* Warnings = nullptr) {
  const std::string file = Dir.File("report.xlsx");
  TXLSXFilter filter(file);
  RunJob(filter, Pages);
  EXPECT_EQ(filter.WrittenFiles(), std::vector<std::string>{file});
  if (Warnings) *Warnings = filter.Warnings();
  return file;
}

// Columns follow the order on the line, not the position: the second run stands at 600 on page one
// and at 400 on page two, and both land in column B. Page one fills rows 1 and 2, so page two
// begins at row 3.
TEST(XLSXFilter, EachLineARowEachRunAnInlineTextCell) {
  TTempDir dir;
  const std::string file = Export(
      dir, {{TextRun("Name", 100, 100), TextRun("Caf\xE9 <&> \x80", 600, 100), TextRun("Total", 100, 150)},
            {TextRun("page two", 100, 100), TextRun("", 400, 100)}});
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"report.xlsx"});  // no temporary file is left
  const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
  ASSERT_EQ(cells.size(), 5u) << Part(file, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(cells[0].Ref, "A1");
  EXPECT_EQ(cells[0].Content, "inline:Name");
  // Windows-1252 (é, €) in UTF-8, the XML characters escaped.
  EXPECT_EQ(cells[1].Ref, "B1");
  EXPECT_EQ(cells[1].Content, "inline:Caf\xC3\xA9 &lt;&amp;&gt; \xE2\x82\xAC");
  EXPECT_EQ(cells[2], (TCell{"A2", cells[0].Style, "inline:Total"}));  // one format for the same look
  EXPECT_EQ(cells[3].Ref, "A3");                                       // rows count over the whole job
  EXPECT_EQ(cells[4].Ref, "B3");  // an empty run keeps its place as a blank cell in its format
  EXPECT_EQ(cells[4].Content, "blank");
  EXPECT_EQ(cells[4].Style, cells[0].Style);
}

TEST(XLSXFilter, FontAlignmentAndBackgroundAreCellFormatsMadeOnce) {
  TTempDir dir;
  using enum TFontStyle;
  const TPage page = {
      MakeRun(100, 100, "plain"),
      MakeRun(400, 100, "styled",
              MakeFont("Times New Roman", 14, {fsBold, fsItalic, fsUnderline, fsStrikeOut}, 0x0000C0),
              taRightJustify, 0x80FFFF),  // red text (BGR) on light yellow
      MakeRun(800, 100, "centred", MakeFont("Arial", 10), taCenter, clBlack),
      MakeRun(100, 150, "plain again"),
      MakeRun(400, 150, "styled again",
              MakeFont("Times New Roman", 14, {fsBold, fsItalic, fsUnderline, fsStrikeOut}, 0x0000C0),
              taRightJustify, 0x80FFFF),
  };
  const std::string file = Export(dir, {page, page});
  const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
  ASSERT_EQ(cells.size(), 10u);
  const std::string styles = Part(file, "xl/styles.xml");
  const std::vector<std::string> xfs = CellFormats(styles);
  ASSERT_EQ(xfs.size(), 4u) << styles;  // the default format and the three looks, over two pages
  // Runs 3 and 4 of a page repeat the looks of runs 0 and 1, hence the two remainders. Cell 7 is
  // "centred" on page two (7 % 5 = 2), and cell 9 is "styled again" (9 % 5 = 4, 4 % 3 = 1).
  for (int i = 3; i < 10; ++i) EXPECT_EQ(cells[i].Style, cells[i % 5 % 3].Style) << i;

  const std::string& plain = xfs[cells[0].Style];
  EXPECT_NE(plain.find("horizontal=\"left\""), std::string::npos) << plain;
  EXPECT_EQ(Attribute(plain, "fillId"), 0);
  const std::string plainFont = Nth(styles, "font", Attribute(plain, "fontId"));
  EXPECT_NE(plainFont.find("<sz val=\"10\"/>"), std::string::npos) << plainFont;
  EXPECT_NE(plainFont.find("<name val=\"Arial\"/>"), std::string::npos) << plainFont;
  EXPECT_EQ(plainFont.find("<b/>"), std::string::npos) << plainFont;

  // A TColor holds blue, green and red from high byte to low, the workbook alpha, red, green and
  // blue. So text colour 0x0000C0 becomes FFC00000, and background 0x80FFFF becomes FFFFFF80.
  const std::string& styled = xfs[cells[1].Style];
  EXPECT_NE(styled.find("horizontal=\"right\""), std::string::npos) << styled;
  const std::string styledFont = Nth(styles, "font", Attribute(styled, "fontId"));
  for (const char* part : {"<b/>", "<i/>", "<strike/>", "<u/>", "<sz val=\"14\"/>",
                           "<color rgb=\"FFC00000\"/>", "<name val=\"Times New Roman\"/>"})
    EXPECT_NE(styledFont.find(part), std::string::npos) << part << " in " << styledFont;
  const std::string styledFill = Nth(styles, "fill", Attribute(styled, "fillId"));
  EXPECT_NE(styledFill.find("patternType=\"solid\""), std::string::npos) << styledFill;
  EXPECT_NE(styledFill.find("<fgColor rgb=\"FFFFFF80\"/>"), std::string::npos) << styledFill;

  const std::string& centred = xfs[cells[2].Style];
  EXPECT_NE(centred.find("horizontal=\"center\""), std::string::npos) << centred;
  // Black is colour value 0 and still a real background, so a fill has to be written for it.
  EXPECT_NE(Nth(styles, "fill", Attribute(centred, "fillId")).find("<fgColor rgb=\"FF000000\"/>"),
            std::string::npos);
}

TEST(XLSXFilter, NumbersAndDatesAreNumberCellsShownAsTheReportShowedThem) {
  TTempDir dir;
  SetOption("xlsx.numbers", "point");
  const std::string file = Export(
      dir, {{TextRun("1,234.50", 100, 100, taRightJustify), TextRun("2026-12-22", 600, 100),
             TextRun("(12.00)", 900, 100), TextRun("ACC-1042", 1200, 100), TextRun("\x80 7.5", 1500, 100)}});
  SetOption("xlsx.numbers", "point");
  const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0].Content, "number:1234.5");
  EXPECT_EQ(cells[1].Content, "number:46378");  // days since 1899-12-30
  EXPECT_EQ(cells[2].Content, "number:-12");
  EXPECT_EQ(cells[3].Content, "inline:ACC-1042");
  EXPECT_EQ(cells[4].Content, "number:7.5");
  const std::string styles = Part(file, "xl/styles.xml");
  const std::vector<std::string> xfs = CellFormats(styles);
  // Each cell's number format, by its number in the styles' list of formats.
  auto formatOf = [&](const TCell& Cell) {
    const int id = Attribute(xfs[Cell.Style], "numFmtId");
    const std::string key = "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
    const std::size_t at = styles.find(key);
    return at == std::string::npos
               ? std::to_string(id)
               : styles.substr(at + key.size(), styles.find("\"/>", at) - at - key.size());
  };
  EXPECT_EQ(formatOf(cells[0]), "#,##0.00");
  EXPECT_NE(xfs[cells[0].Style].find("horizontal=\"right\""), std::string::npos);
  EXPECT_EQ(formatOf(cells[1]), "yyyy-mm-dd");
  EXPECT_EQ(formatOf(cells[2]), "0.00;(0.00)");
  EXPECT_EQ(formatOf(cells[3]), "0");  // a text keeps the general format
  EXPECT_EQ(formatOf(cells[4]), "&quot;\xE2\x82\xAC &quot;0.0");
}

TEST(XLSXFilter, ColumnsByPositionAreAsWideAsTheirWidestText) {
  const std::vector<TPage> pages = {{TextRun("Name", 100, 100), TextRun("Amount", 1500, 100, taRightJustify),
                                     TextRun("A much longer description", 100, 150),
                                     TextRun("7", 1500, 150, taRightJustify),
                                     TextRun("9", 1500, 200, taRightJustify)}};
  auto columns = [](const std::string& Sheet) {
    std::vector<double> widths;
    for (std::size_t at = Sheet.find("<col "); at != std::string::npos; at = Sheet.find("<col ", at + 1)) {
      const std::size_t w = Sheet.find("width=\"", at) + 7;
      widths.push_back(std::stod(Sheet.substr(w)));
    }
    return widths;
  };
  {
    // In line order no column is sized.
    TTempDir dir;
    SetOption("xlsx.columns", "order");
    EXPECT_EQ(columns(Part(Export(dir, pages), "xl/worksheets/sheet1.xml")), std::vector<double>{});
    SetOption("xlsx.columns", "position");
  }
  TTempDir dir;  // by position, the default
  const std::string sheet = Part(Export(dir, pages), "xl/worksheets/sheet1.xml");
  const std::vector<TCell> cells = Cells(sheet);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[4].Ref, "B3");  // the line without a first column leaves its cell empty
  // Arial 10 at 96 dpi: "A much longer description" is about 160 pixels, "Amount" about 45; each
  // column is its text's pixels and two, in characters of seven pixels after a margin of five.
  const std::vector<double> widths = columns(sheet);
  ASSERT_EQ(widths.size(), 2u) << sheet;
  EXPECT_NEAR(widths[0], (160 + 2 - 5) / 7.0, 1.5);
  EXPECT_NEAR(widths[1], (45 + 2 - 5) / 7.0, 1);
  EXPECT_LT(sheet.find("<cols>"), sheet.find("<sheetData>"));
}

TEST(XLSXFilter, TextsBeyondWindows1252AreKept) {
  TTempDir dir;
  std::string file;
  {
    // While this object lives, the runs' bytes are UTF-8, where C3 B3 is one letter. Its block
    // ends right after the export, because other tests pass Windows-1252 bytes such as E9.
    const test::TUtf8Texts utf8;
    file = Export(dir, {{MakeRun(100, 100, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE4\xB8\xAD\xE6\x96\x87",
                                 MakeFont("Noto Sans CJK JP", 10)),
                         MakeRun(600, 100, "caf\xC3\xA9 \xE2\x82\xAC")}});
  }
  const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].Content, "inline:Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(cells[1].Content, "inline:caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_NE(Part(file, "xl/styles.xml").find("<name val=\"Noto Sans CJK JP\"/>"), std::string::npos);
}

TEST(XLSXFilter, TextsThatLookLikeTheFormatsEscapesReadBackAsWritten) {
  // A reader takes "_xHHHH_" for the character U+HHHH: the underscore of such a text is escaped.
  struct TCase {
    const char* Text;
    const char* Written;
  } cases[] = {
      {"code _x0041_ here", "inline:code _x005F_x0041_ here"},
      {"_x00e9__xABCD_", "inline:_x005F_x00e9__x005F_xABCD_"},
      {"snake_case _x12_ _xGHIJ_ _x0041", "inline:snake_case _x12_ _xGHIJ_ _x0041"},  // no escape
      // The library's escape of a control character ends the look-alike before it.
      {"_x0041\f", "inline:_x005F_x0041_x000C_"},
      {"_x0041\tb", "inline:_x0041\tb"},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    const std::string file = Export(dir, {{TextRun(c.Text, 100, 100)}});
    const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].Content, c.Written);
  }
}

TEST(XLSXFilter, LongTextsAreCutAtTheCellsLimitOfCharacters) {
  TTempDir dir;
  std::string long_text;
  // Each round adds two characters in four bytes, so a limit counted in bytes would give a
  // different result from one counted in characters.
  for (int i = 0; i < 20000; ++i) long_text += "\xC3\xA9\xCE\xB1";  // 40,000 characters
  std::string file;
  {
    const test::TUtf8Texts utf8;
    file = Export(dir, {{MakeRun(100, 100, long_text), MakeRun(100, 150, "a\r\nb")}});
  }
  const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
  ASSERT_EQ(cells.size(), 2u);
  // The limit of 32767 characters takes 16383 whole pairs, which are 65532 bytes, and the first
  // letter of the next pair. The cut therefore falls between two UTF-8 sequences and never inside
  // one.
  EXPECT_EQ(cells[0].Content, "inline:" + long_text.substr(0, 32767 / 2 * 4) + "\xC3\xA9");
  EXPECT_EQ(cells[1].Content, "inline:a b");  // a line break pair becomes a space, as in every sheet
}

TEST(XLSXFilter, LongTextsAreCountedInOneWarning) {
  struct TCase {
    std::vector<std::size_t> Lengths;  // characters of each run's text
    std::vector<std::string> Warnings;
  } cases[] = {
      {{32767, 1}, {}},  // at the limit: nothing is cut
      {{32768, 5},
       {"Excel Workbook: 1 text longer than 32767 characters cut to its first 32767 (the most a "
        "cell of the format holds)"}},
      {{40000, 32768, 70000},
       {"Excel Workbook: 3 texts longer than 32767 characters cut to their first 32767 (the most a cell of "
        "the "
        "format holds)"}},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    TPage page;
    for (std::size_t i = 0; i < c.Lengths.size(); ++i)
      page.push_back(TextRun(std::string(c.Lengths[i], 'x'), 100, 100 + 50 * static_cast<int>(i)));
    std::vector<std::string> warnings;
    Export(dir, {page}, &warnings);
    EXPECT_EQ(warnings, c.Warnings) << c.Lengths[0];
  }
}

// XML 1.0 holds neither U+FFFE nor U+FFFF, nor a control below U+0020 but tab, line feed and
// carriage return: a reader stops at the first one. A cell text's controls go as the format's
// _xHHHH_ escapes; everything else XML cannot hold is "?", counted in one warning.
TEST(XLSXFilter, TextsAndFontNamesHoldOnlyWhatXMLAllows) {
  using namespace std::string_literals;
  struct TCase {
    const char* Why;
    std::string Text, FontName;
    std::string Cell, Font;  // as written: the cell's inline text, the font's name attribute
    int Unheld;
  } cases[] = {
      {"U+FFFE and U+FFFF",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF",
       "Arial", "inline:a?b?", "Arial", 2},
      {"their neighbours stay", "\xEF\xBF\xBD\xEF\xBF\xBC\xEF\xBC\xA1", "Arial",
       "inline:\xEF\xBF\xBD\xEF\xBF\xBC\xEF\xBC\xA1", "Arial", 0},
      {"controls in a text are the format's escapes",
       "c\x01o\x1F"
       "n\tt",
       "Arial", "inline:c_x0001_o_x001F_n\tt", "Arial", 0},
      {"a NUL, as in every format, is ?", "n\0ul"s, "Arial", "inline:n?ul", "Arial", 0},
      {"an escape look-alike beside U+FFFF", "_x0041_\xEF\xBF\xBF", "Arial", "inline:_x005F_x0041_?", "Arial",
       1},
      {"controls and U+FFFF in a font name", "a",
       "Ar\x01i\x1F"
       "al\xEF\xBF\xBF",
       "inline:a", "Ar?i?al?", 3},
      {"bytes of a font name that are not UTF-8", "a", "Ar\xFFial\xED\xA0\x80", "inline:a", "Ar?ial???", 4},
      {"a tab in a font name is XML", "a", "Ar\tial", "inline:a", "Ar\tial", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    std::vector<std::string> warnings;
    std::string file;
    {
      const test::TUtf8Texts utf8;
      // A second run in the font, in a cell format of its own: the name's characters count once.
      const TFont font = MakeFont(c.FontName, 10);
      file = Export(dir, {{MakeRun(100, 100, c.Text, font), MakeRun(100, 200, "b", font, taRightJustify)}},
                    &warnings);
    }
    const std::vector<TCell> cells = Cells(Part(file, "xl/worksheets/sheet1.xml"));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].Content, c.Cell);
    const std::string styles = Part(file, "xl/styles.xml");
    EXPECT_NE(styles.find("<name val=\"" + c.Font + "\"/>"), std::string::npos) << styles;
    std::vector<std::string> expected;
    if (c.Unheld > 0)
      expected.push_back(
          "Excel Workbook: " + std::to_string(c.Unheld) + (c.Unheld == 1 ? " character" : " characters") +
          " that XML cannot hold written as \"?\" (U+FFFE, U+FFFF, or a control character in a "
          "font name)");
    EXPECT_EQ(warnings, expected);
  }
}

TEST(XLSXFilter, CellsPastTheLimitsStopTheExportAndLeaveNoFile) {
  struct TCase {
    int Lines, RunsPerLine;
    std::vector<std::string> Message;
  };
  const TCase cases[] = {
      {2, 16385, {"Excel Workbook (XLSX)", "column 16384", "limit of 16384 columns (columns 0 to 16383)"}},
      {1048577, 1, {"Excel Workbook (XLSX)", "row 1048576", "limit of 1048576 rows (rows 0 to 1048575)"}},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    // An earlier workbook stands at the target. A failed export must leave its content as it was,
    // so the new one may not be written over it before the job succeeds.
    test::WriteFile(dir.File("report.xlsx"), "the workbook before");
    {
      // The filter has a block of its own so that its destructor has run before the folder is
      // listed.
      TXLSXFilter filter(dir.File("report.xlsx"));
      try {
        RunJob(filter, test::GridJob(c.Lines, c.RunsPerLine, 64));
        ADD_FAILURE() << "no error for " << c.Lines << " lines of " << c.RunsPerLine << " runs";
      } catch (const ERangeError& e) {
        for (const std::string& part : c.Message)
          EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        // The path differs from case to case, so it is checked apart from the fixed parts of the
        // message.
        EXPECT_NE(std::string(e.what()).find(dir.File("report.xlsx")), std::string::npos) << e.what();
      }
    }  // the engine drops the filter of a failed job
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"report.xlsx"});
    EXPECT_EQ(test::ReadFile(dir.File("report.xlsx")), "the workbook before");
  }
}

// The open file descriptors of this process.
std::size_t OpenDescriptors() {
  // Listing the folder opens a descriptor too. It is counted in each call alike, so two results
  // can still be compared.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(XLSXFilter, JobsThatFailLeaveNoFileOpen) {
  // A job given up after its first page (as when a later call fails) frees its workbook unwritten:
  // a host that runs many such jobs keeps no file of theirs open.
  TTempDir dir;
  const TFont font = MakeFont("Arial", 10);
  const std::size_t before = OpenDescriptors();
  // Finish is not called, which leaves the release of the workbook to the destructor. Fifty rounds
  // turn one leaked descriptor per job into a difference of 50.
  for (int i = 0; i < 50; ++i) {
    TXLSXFilter filter(dir.File("report.xlsx"));
    filter.Start(2100, 2970, font);
    filter.NewPage();
    filter.TextOut(100, 100, font, clWhite, taLeftJustify, "a");
    filter.EndPage();
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(XLSXFilter, FilesThatCannotBeWrittenRaiseOurErrors) {
  TTempDir dir;
  // No folder to create the file in.
  TXLSXFilter missing(dir.File("no/report.xlsx"));
  EXPECT_THROW(RunJob(missing, {{TextRun("a")}}), EFCreateError);
  // The folder goes away during the job: the workbook, written into the file made at the start,
  // cannot be put in place at its end.
  std::filesystem::create_directory(dir.Path() / "gone");
  const std::string file = dir.File("gone/report.xlsx");
  TXLSXFilter gone(file);
  TFont font;
  gone.Start(2100, 2970, font);
  gone.NewPage();
  gone.TextOut(100, 100, font, clWhite, taLeftJustify, "a");
  gone.EndPage();
  std::filesystem::remove_all(dir.Path() / "gone");
  try {
    gone.Finish();
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + file + "\""), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(XLSXFilter, ACreationDayMakesWholeFilesComparable) {
  const std::vector<TPage> pages = {{TextRun("Total", 100, 100), TextRun("1,234.50", 900, 100)}};
  SetOption("xlsx.creationdate", "20261224");
  TTempDir a, b;
  // With the day fixed, two exports to different folders must agree to the last byte, so neither
  // the time of writing nor the path may get into the file.
  const std::string first = test::ReadFile(Export(a, pages));
  const std::string second = test::ReadFile(Export(b, pages));
  EXPECT_EQ(first, second);
  EXPECT_NE(Part(a.File("report.xlsx"), "docProps/core.xml").find("2026-12-24T00:00:00Z"), std::string::npos);
  SetOption("xlsx.creationdate", "");
  // A day that is none is refused where the option is set.
  for (const char* bad : {"2026-12-24", "20260229", "2026122", "x"})
    EXPECT_THROW(CheckOption("xlsx.creationdate", bad), EOptionError) << bad;
  // CheckOption reports a bad value by throwing, so a plain call is the whole test here. The day
  // exists because 2024 is a leap year; 20260229 above fails because 2026 is not.
  CheckOption("xlsx.creationdate", "20240229");
}

TEST(XLSXFilter, OptionsAreTheWritersOwn) {
  SetOption("xlsx.numbers", "comma");
  SetOption("XLSX.Columns", "order");
  EXPECT_EQ(XLSXFilterOptions().Numbers, TNumberStyle::Comma);
  EXPECT_EQ(XLSXFilterOptions().Columns, TColumnPlacement::Order);
  SetOption("xlsx.numbers", "point");
  SetOption("xlsx.columns", "position");
  TXLSXFilter filter("x.xlsx");
  EXPECT_EQ(filter.GetFilterName(), "Excel Workbook");
  EXPECT_EQ(filter.GetDescription(), "Excel Workbook");
  EXPECT_EQ(filter.GetExtension(), "XLSX");
}

}  // namespace
}  // namespace velto
