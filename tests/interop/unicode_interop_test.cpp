// The report in many scripts, exported with its texts taken as UTF-8, as real readers read it back:
// html5lib reads every run of both web writers' pages exactly and Chromium prints each in its place;
// LibreOffice reads every run of the RTF document exactly; the worksheet readers find "?" for each
// character beyond Windows-1252, which the writers count in their warning.
//
// Pictures of the printed pages are left in <build>/unicode-interop/ to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "formats/rtf/rtf_filter.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The texts of Runs, sorted.
std::vector<std::string> SortedTexts(const std::vector<test::TExpectedRun>& Runs) {
  std::vector<std::string> texts;
  for (const test::TExpectedRun& run : Runs) texts.push_back(run.Text);
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The runs of the multilingual report as the capture measures them, its texts taken as UTF-8.
std::vector<test::TExpectedRun> MultilingualRuns() {
  test::TUtf8Texts utf8;
  return test::ExpectedRuns(test::MultilingualReport());
}

// What Read lacks of Expected and holds beyond it (both sorted), for a failure's message.
std::string Difference(const std::vector<std::string>& Read, const std::vector<std::string>& Expected) {
  std::vector<std::string> missing, extra;
  std::set_difference(Expected.begin(), Expected.end(), Read.begin(), Read.end(),
                      std::back_inserter(missing));
  std::set_difference(Read.begin(), Read.end(), Expected.begin(), Expected.end(), std::back_inserter(extra));
  std::string out = "not read:";
  for (const std::string& m : missing) out += " \"" + m + "\"";
  out += "\nread beyond the runs:";
  for (const std::string& e : extra) out += " \"" + e + "\"";
  return out + "\n";
}

// Exports the multilingual report with its texts taken as UTF-8.
template <class TFilter>
void ExportMultilingual(TFilter& Filter) {
  test::TUtf8Texts utf8;
  test::RunJob(Filter, test::MultilingualReport(), 2100, 2970, true);
}

// Keeps a picture of the PDF's first page where it outlives the test.
void KeepPicture(const std::string& Pdf, const std::string& Name) {
  const std::filesystem::path dir = std::filesystem::path(test::BuildDir()) / "unicode-interop";
  std::filesystem::create_directories(dir);
  const std::string prefix = (dir / Name).string();
  std::string out;
  EXPECT_EQ(
      RunCommand("pdftoppm -png -r 96 -singlefile " + ShellQuote(Pdf) + " " + ShellQuote(prefix) + " 2>&1",
                 &out),
      0)
      << out;
  std::cout << "picture of the page: " << prefix << ".png\n";
}

// ---- Web pages ----

// Prints the title and then the text of every element of one kind (td or div) that has a text,
// as a browser whose own default is UTF-8 parses the page: its META must make it windows-1252.
constexpr const char* ReadWebTexts = R"PY(import sys, html5lib
tag, name = sys.argv[1], sys.argv[2]
doc = html5lib.parse(open(name, 'rb').read(), namespaceHTMLElements=False, default_encoding='utf-8',
                     useChardet=False)
print('TITLE ' + doc.find('head/title').text)
for element in doc.iter(tag):
    text = ''.join(element.itertext())
    if text:
        print('TEXT ' + text)
)PY";

template <class TFilter, class TOptions>
void CheckHtml5libReadsEveryRun(TOptions& Options, const char* Tag) {
  VELTO_REQUIRE_READERS("python3:html5lib");
  TTempDir dir;
  Options.Title = "Oddziały — 支店 😀";
  {
    TFilter filter(dir.File("report.htm"));
    ExportMultilingual(filter);
  }
  Options = TOptions();
  test::WriteFile(dir.File("read.py"), ReadWebTexts);
  std::string out;
  ASSERT_EQ(RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + ShellQuote(dir.File("read.py")) + " " +
                           Tag + " " + ShellQuote(dir.File("RPT0001.HTM")) + " 2>&1",
                       &out),
            0)
      << out;
  const std::vector<std::string> lines = Lines(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "TITLE Oddziały — 支店 😀");
  std::vector<std::string> read;
  for (std::size_t i = 1; i < lines.size(); ++i) read.push_back(lines[i].substr(5));
  std::sort(read.begin(), read.end());
  const std::vector<std::string> expected = SortedTexts(MultilingualRuns());
  EXPECT_EQ(read, expected) << Difference(read, expected);
}

TEST(UnicodeInterop, Html5libReadsEveryRunOfTheHTMLTablePage) {
  CheckHtml5libReadsEveryRun<THTMLFilter>(*VeltoFilters().HTMLOptions, "td");
}

TEST(UnicodeInterop, Html5libReadsEveryRunOfTheCSS2Page) {
  CheckHtml5libReadsEveryRun<TCSS2Filter>(*VeltoFilters().CSS2Options, "div");
}

// Whether Text holds a character of the CJK blocks (kana, ideographs and their punctuation).
bool HasCJK(std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t cp = NextCodePoint(Text, i);
    if (cp >= 0x3000 && cp <= 0x9FFF) return true;
  }
  return false;
}

// A text of Hebrew letters and spaces as poppler gives the words of its printed form: in visual
// order, left to right, each word's letters reversed. Other texts as they are.
std::string AsPopplerReadsIt(const std::string& Text) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t cp = NextCodePoint(Text, i);
    if (cp != ' ' && (cp < 0x05D0 || cp > 0x05EA)) return Text;
    cps.push_back(cp);
  }
  std::string visual;
  for (auto cp = cps.rbegin(); cp != cps.rend(); ++cp) AppendUtf8(visual, *cp);
  return visual;
}

// Chromium shows each run, Hebrew from right to left, in its place. poppler reads the words of a
// CJK fallback face with the face's whole bounding box, about 9 mm high for 10 points and taller
// than the line pitch: for the runs that hold CJK characters only horizontal places count, and
// their boxes overlap those of the next line (the picture shows them on their lines).
template <class TFilter>
void CheckChromiumPrintsEveryRunInPlace(const std::string& Picture) {
  VELTO_REQUIRE_READERS("chromium", "pdftotext", "pdftoppm");
  TTempDir dir;
  {
    TFilter filter(dir.File("report.htm"));
    ExportMultilingual(filter);
  }
  const std::vector<test::TFoundWord> words = test::ChromiumPrintedWords(dir, dir.File("RPT0001.HTM"));
  ASSERT_FALSE(words.empty());
  KeepPicture(dir.File("print.pdf"), Picture);
  std::vector<test::TExpectedRun> other, cjk;
  for (test::TExpectedRun run : MultilingualRuns()) {
    run.Text = AsPopplerReadsIt(run.Text);
    (HasCJK(run.Text) ? cjk : other).push_back(std::move(run));
  }
  ASSERT_EQ(cjk.size(), 6u);
  // Places in whole pixels, truncated, within two of them; the far edge moves with Chromium's own
  // widths, up to 1.5 % of the text's. A sign that Chromium draws from a fallback face with a
  // taller line than the run's own (the rouble and rupee signs in Courier New) raises the top of
  // its word's box by up to 0.8 mm: the tops here get 1 mm (the placement report's test holds
  // them to two pixels).
  constexpr double px = 1 / test::PixelsPerMm;
  const test::TPlacementRules rules{
      .Edge = 2 * px, .FarEdge = 2 * px, .WidthShare = 0.015, .Top = 1.0, .UnitsPerMm = test::PixelsPerMm};
  EXPECT_TRUE(test::CheckPlacement(other, words, rules).empty())
      << test::Describe(test::CheckPlacement(other, words, rules));
  std::vector<std::string> faults;
  // Chromium sets the bold 16-point title 3.6 % wider than measured, as it does the same words in
  // Windows-1252 alone (104.5 mm measured, 108.3 mm printed): the centred table cell overflows to
  // the right by 4 mm and its text's centre stands 1.8 mm off.
  for (const std::string& f :
       test::CheckPlacement(cjk, words, {.Edge = 2.0, .FarEdge = 2.0, .Vertical = false}))
    if (f.find(" overlaps ") == std::string::npos) faults.push_back(f);
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

TEST(UnicodeInterop, ChromiumPrintsEveryHTMLTableRunInPlace) {
  CheckChromiumPrintsEveryRunInPlace<THTMLFilter>("html-table");
}

TEST(UnicodeInterop, ChromiumPrintsEveryCSS2RunInPlace) {
  CheckChromiumPrintsEveryRunInPlace<TCSS2Filter>("css2");
}

// ---- RTF ----

// Converts the RTF document File with LibreOffice to Format in Dir/out; the converted file's path.
std::string LibreOfficeConvert(const TTempDir& Dir, const std::string& File, const std::string& Format,
                               const std::string& Extension) {
  std::string out;
  EXPECT_EQ(RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" + Dir.File("profile") +
                           " --convert-to " + ShellQuote(Format) + " --outdir " +
                           ShellQuote(Dir.File("out")) + " " + ShellQuote(File) + " 2>&1",
                       &out),
            0)
      << out;
  return (std::filesystem::path(Dir.File("out")) / (std::filesystem::path(File).stem().string() + Extension))
      .string();
}

TEST(UnicodeInterop, LibreOfficeReadsEveryRunOfTheRTFDocument) {
  VELTO_REQUIRE_READERS("soffice", "pdftoppm");
  TTempDir dir;
  {
    TRTFFilter filter(dir.File("report.rtf"));
    ExportMultilingual(filter);
  }
  // One paragraph a line, its runs apart at their tab stops: every field is one run's text.
  std::string text = test::ReadFile(LibreOfficeConvert(dir, dir.File("report.rtf"), "txt:Text", ".txt"));
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // the byte order mark of UTF-8
  std::vector<std::string> read;
  for (const std::string& line : Lines(text)) {
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) {
      const std::size_t first = field.find_first_not_of(" \r"), last = field.find_last_not_of(" \r");
      if (first != std::string::npos) read.push_back(field.substr(first, last - first + 1));
    }
  }
  std::sort(read.begin(), read.end());
  const std::vector<std::string> expected = SortedTexts(MultilingualRuns());
  EXPECT_EQ(read, expected) << Difference(read, expected) << text;

  // A picture of the page as LibreOffice lays it out, to be looked at.
  KeepPicture(LibreOfficeConvert(dir, dir.File("report.rtf"), "pdf", ".pdf"), "rtf");
}

// ---- Worksheets ----

// Prints the hexadecimal bytes of every non-empty cell's text in a code page: "xlrd FILE" reads an
// Excel file (in Windows-1252), "csv CODEPAGE FILE" a UTF-8 CSV file that a reader wrote.
constexpr const char* ReadCells = R"PY(import csv, sys
mode = sys.argv[1]
if mode == 'xlrd':
    import xlrd
    sheet = xlrd.open_workbook(sys.argv[2]).sheet_by_index(0)
    for r in range(sheet.nrows):
        for value in sheet.row_values(r):
            if value != '':
                print(value.encode('cp1252').hex())
else:
    with open(sys.argv[3], encoding='utf-8', newline='') as f:
        for row in csv.reader(f):
            for value in row:
                if value:
                    print(value.encode(sys.argv[2]).hex())
)PY";

// The Windows-1252 texts the runs of the report become in a sheet, sorted, as bytes in hexadecimal;
// and how many characters beyond Windows-1252 they lost.
std::vector<std::string> SheetTexts(int& Lost) {
  std::vector<std::string> texts;
  Lost = 0;
  for (const test::TExpectedRun& run : MultilingualRuns()) {
    const std::string cp1252 = SplitText(run.Text, TTextEncoding::Utf8).Cp1252;
    Lost += static_cast<int>(std::count(cp1252.begin(), cp1252.end(), '?') -
                             std::count(run.Text.begin(), run.Text.end(), '?'));
    texts.push_back(test::ToHex(cp1252));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The cells the script reads (its arguments after the script), sorted.
std::vector<std::string> ReadSheet(const TTempDir& Dir, const std::string& Args) {
  test::WriteFile(Dir.File("cells.py"), ReadCells);
  std::string out;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(Dir.File("cells.py")) + " " + Args + " 2>&1", &out),
            0)
      << out;
  std::vector<std::string> cells;
  for (const std::string& line : Lines(out)) cells.push_back(test::ToHex(test::Hex(line)));
  std::sort(cells.begin(), cells.end());
  return cells;
}

// Exports the report with Filter and checks its one warning.
template <class TFilter>
void ExportSheet(const std::string& File) {
  TFilter filter(File);
  ExportMultilingual(filter);
  int lost = 0;
  SheetTexts(lost);
  ASSERT_GT(lost, 0);
  EXPECT_EQ(filter.Warnings(),
            std::vector<std::string>{filter.GetFilterName() + ": " + std::to_string(lost) +
                                     " characters beyond Windows-1252 written as \"?\" (the "
                                     "format holds 8-bit text only)"});
}

TEST(UnicodeInterop, XlrdReadsAQuestionMarkForEachCharacterBeyondWindows1252) {
  VELTO_REQUIRE_READERS("python3:xlrd");
  TTempDir dir;
  ExportSheet<TXLSFilter>(dir.File("report.xls"));
  int lost = 0;
  EXPECT_EQ(ReadSheet(dir, "xlrd " + ShellQuote(dir.File("report.xls"))), SheetTexts(lost));
}

// LibreOffice reads WK1 in Windows-1252 when told so, WQ1 in code page 437: each cell's text is
// encoded again in that code page to give the bytes written.
TEST(UnicodeInterop, LibreOfficeReadsAQuestionMarkForEachCharacterBeyondWindows1252InLotusAndQuattro) {
  VELTO_REQUIRE_READERS("soffice");
  TTempDir dir;
  ExportSheet<TWK1Filter>(dir.File("report.wk1"));
  ExportSheet<TWQ1Filter>(dir.File("report.wq1"));
  const struct {
    const char* File;
    const char* InFilter;
    const char* CodePage;
  } sheets[] = {{"report.wk1", " --infilter=Lotus:ANSI", "cp1252"}, {"report.wq1", "", "cp437"}};
  int lost = 0;
  const std::vector<std::string> expected = SheetTexts(lost);
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.File);
    const std::string out = dir.File(std::string("csv_") + s.File);
    std::string log;
    ASSERT_EQ(
        RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" + out + "_profile" +
                       s.InFilter + " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
                       ShellQuote(out) + " " + ShellQuote(dir.File(s.File)) + " 2>&1",
                   &log),
        0)
        << log;
    EXPECT_EQ(ReadSheet(dir, std::string("csv ") + s.CodePage + " " + ShellQuote(out + "/report.csv")),
              expected);
  }
}

// gnumeric reads WK1 in code page 850.
TEST(UnicodeInterop, SsconvertReadsAQuestionMarkForEachCharacterBeyondWindows1252InLotus) {
  VELTO_REQUIRE_READERS("ssconvert");
  TTempDir dir;
  ExportSheet<TWK1Filter>(dir.File("report.wk1"));
  std::string log;
  ASSERT_EQ(RunCommand("ssconvert -T Gnumeric_stf:stf_csv " + ShellQuote(dir.File("report.wk1")) + " " +
                           ShellQuote(dir.File("report.csv")) + " 2>&1",
                       &log),
            0)
      << log;
  int lost = 0;
  EXPECT_EQ(ReadSheet(dir, "csv cp850 " + ShellQuote(dir.File("report.csv"))), SheetTexts(lost));
}

}  // namespace
}  // namespace velto
