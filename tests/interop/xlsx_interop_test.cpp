// The Excel workbook writer's files as LibreOffice reads them back: the cells as shown (CSV with
// the number formats applied) and the cells' kinds and values (a flat spreadsheet, fods): numbers
// and dates must be numbers and dates, texts must be every run's text exactly, in its column; and
// each cell's font, style and colours as LibreOffice and Gnumeric read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "bench/ledger.h"
#include "formats/sheet/xlsx_filter.h"
#include "placement.h"
#include "support/test_support.h"
#include <velto/option_setter.h>

namespace velto {
namespace {

using test::InvoiceAmounts;
using test::InvoiceReport;
using test::InvoiceTotal;
using test::MultilingualReport;
using test::RunCommand;
using test::RunJob;
using test::TPage;
using test::TRun;
using test::TTempDir;

// Prints one line per non-empty cell: "row<TAB>col<TAB>hex of the UTF-8 text<TAB>kind<TAB>value".
//   csv FILE     the cells as shown; kind and value are empty
//   fods FILE    kind is the cell's value type (string, float, date, ...), value its value
constexpr const char* ReadBackScript = R"PY(
import csv, sys
import xml.etree.ElementTree as ET

T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
P = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'

def out(r, c, text, kind='', value=''):
    print(r, c, text.encode('utf-8').hex(), kind, value, sep='\t')

mode, path = sys.argv[1], sys.argv[2]
if mode == 'csv':
    with open(path, encoding='utf-8', newline='') as f:
        for r, row in enumerate(csv.reader(f)):
            for c, text in enumerate(row):
                if text:
                    out(r, c, text)
else:
    sheet = next(ET.parse(path).getroot().iter(T + 'table'))
    r = 0
    for row in sheet.iter(T + 'table-row'):
        c = 0
        for cell in row:
            if cell.tag not in (T + 'table-cell', T + 'covered-table-cell'):
                continue
            n = int(cell.get(T + 'number-columns-repeated', '1'))
            text = '\n'.join(''.join(p.itertext()) for p in cell.findall(P + 'p'))
            kind = cell.get(O + 'value-type', '')
            if text or kind:
                value = cell.get(O + 'date-value') if kind == 'date' else cell.get(O + 'value', '')
                out(r, c, text, kind, value)
            c += n
        r += int(row.get(T + 'number-rows-repeated', '1'))
)PY";

// Prints one line per cell holding text: "row<TAB>col<TAB>text<TAB>font<TAB>size<TAB>bold<TAB>italic
// <TAB>underline<TAB>strike<TAB>colour<TAB>background<TAB>alignment", colours as RRGGBB ("-" for
// none), the styles as 1 or 0, from one of
//   fods FILE      LibreOffice's flat spreadsheet: each cell's style, its parents' properties
//                  below its own
//   gnumeric FILE  Gnumeric's workbook (gzip'd XML): the style region that holds the cell
constexpr const char* StylesScript = R"PY(
import gzip, sys
import xml.etree.ElementTree as ET

def out(r, c, text, font, size, bold, italic, underline, strike, colour, background, align):
    print(r, c, text, font, size, int(bold), int(italic), int(underline), int(strike), colour, background,
          align, sep='\t')

mode, path = sys.argv[1], sys.argv[2]
if mode == 'fods':
    ns = {'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
          'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
          'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
          'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
          'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0'}
    q = lambda name: '{%s}%s' % (ns[name.split(':')[0]], name.split(':')[1])
    root = ET.parse(path).getroot()
    styles = {}
    for st in root.iter(q('style:style')):
        if st.get(q('style:family')) == 'table-cell':
            styles[st.get(q('style:name'))] = st
    default = next((d for d in root.iter(q('style:default-style'))
                    if d.get(q('style:family')) == 'table-cell'), None)
    def props(name):
        chain, seen = [], set()
        while name in styles and name not in seen:
            seen.add(name)
            chain.append(styles[name])
            name = styles[name].get(q('style:parent-style-name'))
        if default is not None:
            chain.append(default)
        merged = {}
        for st in reversed(chain):
            for p in st:
                for k, v in p.attrib.items():
                    merged[k] = v
        return merged
    sheet = next(root.iter(q('table:table')))
    r = 0
    for row in sheet.iter(q('table:table-row')):
        c = 0
        for cell in row:
            if cell.tag not in (q('table:table-cell'), q('table:covered-table-cell')):
                continue
            n = int(cell.get(q('table:number-columns-repeated'), '1'))
            text = ''.join(''.join(p.itertext()) for p in cell.findall(q('text:p')))
            if text:
                p = props(cell.get(q('table:style-name')) or 'Default')
                background = p.get(q('fo:background-color'), 'transparent')
                out(r, c, text, p.get(q('style:font-name'), ''), p.get(q('fo:font-size'), ''),
                    p.get(q('fo:font-weight'), 'normal') == 'bold', p.get(q('fo:font-style'), 'normal') == 'italic',
                    p.get(q('style:text-underline-style'), 'none') != 'none',
                    p.get(q('style:text-line-through-style'), 'none') != 'none',
                    p.get(q('fo:color'), '#000000').lstrip('#').upper(),
                    '-' if background == 'transparent' else background.lstrip('#').upper(),
                    p.get(q('fo:text-align'), 'start'))
            c += n
        r += int(row.get(q('table:number-rows-repeated'), '1'))
else:
    G = '{http://www.gnumeric.org/v10.dtd}'
    root = ET.fromstring(gzip.open(path).read())
    sheet = next(root.iter(G + 'Sheet'))
    regions = []
    for region in sheet.iter(G + 'StyleRegion'):
        box = [int(region.get(k)) for k in ('startCol', 'startRow', 'endCol', 'endRow')]
        regions.append((box, region.find(G + 'Style')))
    def colour(value):  # 16 bits a channel, "R:G:B" in hexadecimal
        return ''.join('%02X' % (int(v, 16) >> 8) for v in value.split(':'))
    for cell in sheet.iter(G + 'Cell'):
        r, c = int(cell.get('Row')), int(cell.get('Col'))
        style = next(s for (c0, r0, c1, r1), s in regions if c0 <= c <= c1 and r0 <= r <= r1)
        font = style.find(G + 'Font')
        align = {'GNM_HALIGN_LEFT': 'start', 'GNM_HALIGN_RIGHT': 'end', 'GNM_HALIGN_CENTER': 'center'}
        out(r, c, cell.text or '', font.text, font.get('Unit') + 'pt', font.get('Bold') == '1',
            font.get('Italic') == '1', font.get('Underline', '0') != '0', font.get('StrikeThrough') == '1',
            colour(style.get('Fore')), colour(style.get('Back')) if style.get('Shade') == '1' else '-',
            align.get(style.get('HAlign'), style.get('HAlign')))
)PY";

// One cell as ReadBackScript prints it. The map that holds these cells is keyed by row and column,
// both counted from 0, so walking it goes row by row and, within a row, from left to right.
// RowTexts and the last test depend on that order.
struct TReadCell {
  std::string Text;  // UTF-8
  // Empty when read from CSV, since a CSV file carries no cell types.
  std::string Kind;
  // Kept as text, because it may be a date such as 2026-12-01. Tests pass it to std::stod where
  // they expect a number.
  std::string Value;
};
using TReadSheet = std::map<std::pair<int, int>, TReadCell>;

// The script sends texts as hex because a cell's text may itself hold tabs or line breaks, which
// would split the line or its fields. For example, "4142" becomes "AB".
std::string Unhex(std::string_view Hex) {
  std::string out;
  // The bound needs a whole pair of digits, so an empty string gives an empty text and a single
  // digit left at the end is ignored.
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Converts File with LibreOffice to Convert in Dir/Folder, with a profile folder of its own, and
// reads the converted sheet back.
TReadSheet ReadBack(const TTempDir& Dir, const std::string& File, const std::string& Folder,
                    const std::string& Convert, const std::string& Mode) {
  // Mode selects both the script's branch and the extension looked for below, so it has to agree
  // with the format that Convert names.
  const std::string soffice = test::FindProgram("soffice");
  // The output folder and the profile both take their names from Folder, so the CSV and the fods
  // conversion of one workbook share neither. LibreOffice started on a profile already in use
  // hands its work to the running instance instead of converting by itself.
  const std::filesystem::path out = Dir.Path() / Folder;
  std::filesystem::create_directory(out);
  const std::string profile = (Dir.Path() / (Folder + "_profile")).string();
  std::string output;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return a sheet. A conversion that hangs is ended after 300 seconds with a non-zero status, and
  // 2>&1 brings the converter's messages into the failure text.
  EXPECT_EQ(
      RunCommand("timeout 300 '" + soffice + "' --headless -env:UserInstallation=file://" + profile +
                     " --convert-to '" + Convert + "' --outdir '" + out.string() + "' '" + File + "' 2>&1",
                 &output),
      0)
      << output;
  const std::string script = (Dir.Path() / "read_back.py").string();
  test::WriteFile(script, ReadBackScript);
  // LibreOffice names its result after the source file with the extension of the new format:
  // invoice.xlsx converted in mode csv is looked for as csv/invoice.csv.
  const std::string converted =
      (out / (std::filesystem::path(File).stem().string() + (Mode == "csv" ? ".csv" : ".fods"))).string();
  // The converter's messages must not remain in front of the script's lines, since the loop below
  // takes every line for a cell.
  output.clear();
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' " + Mode + " '" + converted + "' 2>&1", &output), 0)
      << output;
  TReadSheet sheet;
  std::stringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // std::getline gives no field after a final tab. A CSV line such as 0, 0, 4142 and two empty
    // fields therefore yields four fields, and the padding supplies the fifth before f[4] is read.
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    while (f.size() < 5) f.emplace_back();
    // The script prints cells that have a text or a kind, so a position absent from the map is an
    // empty cell.
    sheet[{std::stoi(f[0]), std::stoi(f[1])}] = {Unhex(f[2]), f[3], f[4]};
  }
  return sheet;
}

// The cells as shown, with the number formats applied (UTF-8, comma-separated).
TReadSheet AsShown(const TTempDir& Dir, const std::string& File) {
  // Shows what a user sees in the cells, so comparing these texts with the report also checks the
  // number formats the writer chose.
  return ReadBack(Dir, File, "csv", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", "csv");
}
// The cells' kinds and values.
TReadSheet AsData(const TTempDir& Dir, const std::string& File) {
  // The flat spreadsheet states a type for each filled cell, which is how a number can be told
  // from a text that looks like one. Positions are the same as in AsShown, so a row and column
  // found in one sheet can be looked up in the other.
  return ReadBack(Dir, File, "fods", "fods", "fods");
}

// The column of the cell in Row whose text is Text, or -1.
int ColumnOf(const TReadSheet& Sheet, int Row, const std::string& Text) {
  // The text must match exactly. If it stands twice in the row, the leftmost cell is returned,
  // because the map is ordered by column within a row.
  for (const auto& [at, cell] : Sheet)
    if (at.first == Row && cell.Text == Text) return at.second;
  return -1;
}

// The rows of Sheet, each its texts in column order.
std::map<int, std::vector<std::string>> RowTexts(const TReadSheet& Sheet) {
  // Rows without any cell get no entry. Callers that collect just the texts therefore compare the
  // filled rows in order, not their row numbers.
  std::map<int, std::vector<std::string>> rows;
  for (const auto& [at, cell] : Sheet) rows[at.first].push_back(cell.Text);
  return rows;
}

// The texts of each line of Pages, in the order they stand on it, in UTF-8.
std::vector<std::vector<std::string>> LineTexts(const std::vector<TPage>& Pages, bool Utf8) {
  // The expected side of the comparison with RowTexts: one list for each line, top to bottom and
  // page after page. Utf8 says that the runs' texts are UTF-8 already; otherwise they are
  // converted from code page 1252.
  std::vector<std::vector<std::string>> lines;
  for (const TPage& page : Pages) {
    // Runs belong to one line when their Y is exactly equal. The map is new for each page, so a
    // line at the same height on the next page stays a line of its own.
    std::map<double, std::vector<std::pair<double, std::string>>> byTop;
    for (const TRun& r : page)
      if (!r.Text.empty()) byTop[r.Y].emplace_back(r.X, Utf8 ? r.Text : Cp1252ToUtf8(r.Text));
    for (auto& [top, runs] : byTop) {
      // Pairs sort by X first, so runs added to the page in any order come out from left to right.
      // Runs with the same X fall back to the order of their texts.
      std::sort(runs.begin(), runs.end());
      lines.emplace_back();
      for (const auto& run : runs) lines.back().push_back(run.second);
    }
  }
  return lines;
}

// Holds what the tests share: the check for LibreOffice, a temporary folder, and the export of
// pages to a workbook in it.
class XLSXInterop : public ::testing::Test {
 protected:
  void SetUp() override { VELTO_REQUIRE_READERS("soffice"); }
  // Options set by one test would otherwise still hold in the next. GoogleTest calls TearDown even
  // after a failed ASSERT, so a test that stops early leaves the defaults behind too, and the
  // invoice test can rely on them.
  void TearDown() override {  // the workbook's defaults
    SetOption("xlsx.numbers", "point");
    SetOption("xlsx.columns", "position");
  }
  // Options have to be set before this call, since the whole job runs inside it. The filter is
  // destroyed on return, before any reader opens the file.
  std::string Export(const std::string& Name, const std::vector<TPage>& Pages) {
    const std::string file = Dir.File(Name);
    TXLSXFilter filter(file);
    RunJob(filter, Pages);
    return file;
  }
  TTempDir Dir;
};

// With no option set: a workbook's numbers and dates are numbers and dates, its runs in columns by
// position.
TEST_F(XLSXInterop, TheInvoiceIsDataInItsColumns) {
  const std::string file = Export("invoice.xlsx", InvoiceReport());
  const TReadSheet shown = AsShown(Dir, file);
  const TReadSheet data = AsData(Dir, file);

  // Every line's texts as the report showed them, in order.
  std::vector<std::vector<std::string>> rows;
  for (auto& [row, texts] : RowTexts(shown)) rows.push_back(texts);
  // Compares the number of lines as well as their texts, so a lost, added or split line fails
  // here, as does a number shown in another format than the report's.
  EXPECT_EQ(rows, LineTexts(InvoiceReport(), false));

  // Heading on row 2 (0-based), items on rows 3 to 7, totals on rows 8 to 10.
  const int description = ColumnOf(shown, 2, "Description");
  const int amount = ColumnOf(shown, 2, "Amount");
  const int date = ColumnOf(shown, 2, "Date");
  // A heading that is not found gives -1, and data.at would then throw instead of reporting a
  // plain failure.
  ASSERT_GE(description, 0);
  ASSERT_GE(amount, 0);
  // The labels of the totals must share the column of the item descriptions, which shows that
  // columns come from the position on the page and not from the order of runs in a line.
  EXPECT_EQ(ColumnOf(shown, 8, "Subtotal"), description);
  EXPECT_EQ(ColumnOf(shown, 9, "VAT 20 %"), description);
  EXPECT_EQ(ColumnOf(shown, 10, "Total due"), description);
  double items = 0;
  std::vector<double> amounts;
  for (int row = 3; row <= 7; ++row) {
    const TReadCell& a = data.at({row, amount});
    // A spreadsheet gives a number with a currency format the type currency instead of float; both
    // are numbers.
    EXPECT_TRUE(a.Kind == "float" || a.Kind == "currency") << a.Kind << " " << a.Text;
    // Reads the stored value, not the shown text, which may carry separators that std::stod would
    // stop at.
    amounts.push_back(std::stod(a.Value));
    items += amounts.back();
    EXPECT_EQ(data.at({row, date}).Kind, "date") << data.at({row, date}).Text;
  }
  const std::vector<double> expected = InvoiceAmounts();
  // Five amounts were read, from rows 3 to 7. The sizes must agree before the loop uses one index
  // for both lists.
  ASSERT_EQ(amounts.size(), expected.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) EXPECT_NEAR(amounts[i], expected[i], 1e-9);
  // The sums have to work out from the cells' own values: items add up to the subtotal, and
  // subtotal plus VAT to the total. The small tolerance absorbs the rounding of binary fractions.
  const double subtotal = std::stod(data.at({8, amount}).Value);
  const double vat = std::stod(data.at({9, amount}).Value);
  EXPECT_NEAR(items, subtotal, 1e-9);
  EXPECT_NEAR(subtotal + vat, InvoiceTotal(), 1e-9);
  EXPECT_NEAR(std::stod(data.at({10, amount}).Value), InvoiceTotal(), 1e-9);
  // The first item's date also shows that day and month were not exchanged, which would give
  // 2026-01-12.
  EXPECT_EQ(data.at({3, date}).Value, "2026-12-01");
  // Look-alikes stay texts.
  for (const auto& [at, cell] : data) {
    // Checks the cells it meets. A look-alike of the report that went missing fails the comparison
    // of rows above instead.
    if (cell.Text == "Order ACC-1042, ref. 007" || cell.Text == "1.2.3" || cell.Text == "Description") {
      EXPECT_EQ(cell.Kind, "string") << cell.Text;
    }
  }
}

TEST_F(XLSXInterop, ALedgerOfThreePagesIsNumbersAndDates) {
  SetOption("xlsx.numbers", "point");
  SetOption("xlsx.columns", "position");
  std::vector<TPage> pages;
  double amounts = 0;
  // One buffer serves all three pages: ledger_page fills it again for each, so its runs are copied
  // into pages and its amounts added up before the next round.
  std::vector<ledger_run> runs(LEDGER_RUNS_PER_PAGE);
  for (int p = 0; p < 3; ++p) {
    ledger_page(p, runs.data());
    pages.emplace_back();
    for (const ledger_run& r : runs) {
      const ledger_font& f = LEDGER_FONT_TABLE[r.font];
      // Exchanges red and blue, because the ledger's colours are RRGGBB and TColor is 0x00BBGGRR:
      // 0x1040C0 gives 0xC00000, 0x4000 and 0x10, together 0xC04010. The last shift has no mask,
      // so the bits above the lowest 24 must be zero.
      const TColor color = (f.rgb & 0xFF) << 16 | (f.rgb & 0xFF00) | f.rgb >> 16;
      const TColor background = (r.background & 0xFF) << 16 | (r.background & 0xFF00) | r.background >> 16;
      pages.back().push_back(test::MakeRun(
          r.x, r.y, r.text,
          test::MakeFont(f.name, f.size, f.bold ? TFontStyles{TFontStyle::fsBold} : TFontStyles{}, color),
          r.align == LEDGER_RIGHT    ? taRightJustify
          : r.align == LEDGER_CENTER ? taCenter
                                     : taLeftJustify,
          background));
    }
    for (int line = 0; line < LEDGER_LINES; ++line)
      amounts += std::stod(runs[line * LEDGER_COLUMNS + 3].text);
  }
  const std::string file = Export("ledger.xlsx", pages);
  const TReadSheet shown = AsShown(Dir, file);
  const TReadSheet data = AsData(Dir, file);
  std::vector<std::vector<std::string>> rows;
  for (auto& [row, texts] : RowTexts(shown)) rows.push_back(texts);
  EXPECT_EQ(rows, LineTexts(pages, false));
  double sum = 0;
  int dates = 0;
  // Rows count on across the pages, so this range also requires that a page break leaves no empty
  // row between two pages.
  for (int row = 0; row < 3 * LEDGER_LINES; ++row) {
    // A missing cell ends the test here with its position, before the lookups below could throw
    // for it.
    for (int col = 0; col < LEDGER_COLUMNS; ++col)
      ASSERT_TRUE(shown.count({row, col})) << "row " << row << " column " << col;  // one column each
    EXPECT_EQ(data.at({row, 3}).Kind, "float") << data.at({row, 3}).Text;
    sum += std::stod(data.at({row, 3}).Value);
    // Adds 1 for a date and 0 otherwise; the count is compared once after the loop, which spares a
    // message for each row.
    dates += data.at({row, 0}).Kind == "date";
    EXPECT_EQ(data.at({row, 2}).Kind, "string");  // ACC-1042
  }
  EXPECT_EQ(dates, 3 * LEDGER_LINES);
  // Both sums add the same amounts in the same order, one from the report's texts and one from the
  // workbook's values. An amount cut or rounded on export shows up as a difference.
  EXPECT_NEAR(sum, amounts, 1e-6);
}

TEST_F(XLSXInterop, EveryTextOfTheMultilingualReportIsKeptExactly) {
  std::string file;
  {
    // Must be alive while the report is built and exported. The block ends it before the reading
    // back, which is why file is declared outside.
    test::TUtf8Texts utf8;
    file = Export("multilingual.xlsx", MultilingualReport());
  }
  std::vector<std::vector<std::string>> rows;
  for (auto& [row, texts] : RowTexts(AsShown(Dir, file))) rows.push_back(texts);
  // The flag is true because these texts are UTF-8 already; passing them through Cp1252ToUtf8
  // would encode their bytes a second time.
  EXPECT_EQ(rows, LineTexts(MultilingualReport(), true));
}

// A cell's font and colours as a reader shows them; colours as RRGGBB, "-" for no background.
struct TCellStyle {
  // The order of the members matters: the expected values in the test and the fields in StylesOf
  // both fill them by position. Size keeps its unit, as in "10pt"; the script adds it for Gnumeric
  // so that both readers can be compared with one value.
  std::string Font, Size;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  // Alignment uses the flat spreadsheet's words start, end and center, to which the script
  // translates Gnumeric's names.
  std::string Colour, Background, Alignment;
  // The default compares all members, so a member added later is compared as well.
  bool operator==(const TCellStyle&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both styles
// when a comparison fails, instead of their raw bytes.
std::ostream& operator<<(std::ostream& Out, const TCellStyle& S) {
  return Out << S.Font << " " << S.Size << (S.Bold ? " bold" : "") << (S.Italic ? " italic" : "")
             << (S.Underline ? " underline" : "") << (S.Strike ? " strike-out" : "") << " #" << S.Colour
             << " on " << S.Background << ", " << S.Alignment;
}

// The styles of the cells of File's first sheet by their texts, converted by LibreOffice (fods) or
// by Gnumeric's ssconvert (gnumeric).
std::map<std::string, TCellStyle> StylesOf(const TTempDir& Dir, const std::string& File,
                                           const std::string& Mode) {
  std::string converted, output;
  // Mode is also handed to the script, so its two values must be the names the script knows.
  if (Mode == "fods") {
    const std::string folder = Dir.File("styles");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(RunCommand("timeout 300 " + test::ShellQuote(test::FindProgram("soffice")) +
                             " --headless -env:UserInstallation=file://" + Dir.File("styles_profile") +
                             " --convert-to fods --outdir " + test::ShellQuote(folder) + " " +
                             test::ShellQuote(File) + " 2>&1",
                         &output),
              0)
        << output;
    converted = folder + "/" + std::filesystem::path(File).stem().string() + ".fods";
  } else {
    // ssconvert chooses the output format from the extension of the target file.
    converted = Dir.File("styles.gnumeric");
    EXPECT_EQ(RunCommand("timeout 300 ssconvert " + test::ShellQuote(File) + " " +
                             test::ShellQuote(converted) + " 2>&1",
                         &output),
              0)
        << output;
  }
  const std::string script = Dir.File("styles.py");
  test::WriteFile(script, StylesScript);
  output.clear();
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + test::ShellQuote(script) + " " + Mode + " " +
                           test::ShellQuote(converted) + " 2>&1",
                       &output),
            0)
      << output;
  // Keyed by text alone, without row and column, so the texts in a workbook read this way must
  // differ: a second cell with the same text would replace the first.
  std::map<std::string, TCellStyle> styles;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    // Guards the access up to f[11]. Since 2>&1 mixes error messages into the output, a line of a
    // Python traceback ends here as a failure with its text.
    if (f.size() != 12) {
      ADD_FAILURE() << "unexpected line: " << line;
      continue;
    }
    // Starts at f[2] because f[0] and f[1] are the row and column. The flags arrive as 1 or 0.
    styles[f[2]] = {f[3], f[4], f[5] == "1", f[6] == "1", f[7] == "1", f[8] == "1", f[9], f[10], f[11]};
  }
  return styles;
}

// Every cell in its font, style and colours as LibreOffice and Gnumeric read them, against values
// set by hand: the colours given twice, as the engine's 0x00BBGGRR and as RRGGBB, none of them the
// same with red and blue swapped.
TEST_F(XLSXInterop, EveryCellsFontStyleAndColoursReadBack) {
  // SetUp has asked for soffice already; this test alone needs Gnumeric's converter besides.
  VELTO_REQUIRE_READERS("ssconvert");
  using enum TFontStyle;
  struct TCase {
    const char* Text;
    const char* Font;
    int Size;
    TFontStyles Style;
    TColor Color, Background;
    TAlignment Alignment;
    // What both readers must report for the cell. A white background is expected as "-", meaning
    // that the cell has no fill.
    TCellStyle Read;
  };
  // The colour pairs can be checked by hand: 0x2010C0 has blue 20, green 10 and red C0, so it
  // reads back as C01020, and the background 0xA0E0FF as FFE0A0.
  const TCase cases[] = {
      {"Plain",
       "Arial",
       10,
       {},
       clBlack,
       clWhite,
       taLeftJustify,
       {"Arial", "10pt", false, false, false, false, "000000", "-", "start"}},
      {"Bold",
       "Arial",
       10,
       {fsBold},
       clBlack,
       clWhite,
       taLeftJustify,
       {"Arial", "10pt", true, false, false, false, "000000", "-", "start"}},
      {"Italic serif",
       "Times New Roman",
       12,
       {fsItalic},
       clBlack,
       clWhite,
       taLeftJustify,
       {"Times New Roman", "12pt", false, true, false, false, "000000", "-", "start"}},
      {"Underlined",
       "Arial",
       10,
       {fsUnderline},
       clBlack,
       clWhite,
       taLeftJustify,
       {"Arial", "10pt", false, false, true, false, "000000", "-", "start"}},
      {"Struck grey",
       "Arial",
       9,
       {fsStrikeOut},
       0x606060,
       clWhite,
       taLeftJustify,
       {"Arial", "9pt", false, false, false, true, "606060", "-", "start"}},
      {"Crimson",
       "Arial",
       10,
       {},
       0x2010C0,
       clWhite,
       taLeftJustify,
       {"Arial", "10pt", false, false, false, false, "C01020", "-", "start"}},
      {"Bold italic blue on sand",
       "Courier New",
       11,
       {fsBold, fsItalic},
       0xC04010,
       0xA0E0FF,
       taRightJustify,
       {"Courier New", "11pt", true, true, false, false, "1040C0", "FFE0A0", "end"}},
      {"White underlined on green",
       "Arial",
       10,
       {fsUnderline},
       clWhite,
       0x208010,
       taCenter,
       {"Arial", "10pt", false, false, true, false, "FFFFFF", "108020", "center"}},
  };
  test::TPage page;
  double y = 100;
  // Each case gets a height of its own, from 100 to 520 in steps of 60, so that no two of them
  // share a row.
  for (const TCase& c : cases) {
    page.push_back(test::MakeRun(100, y, c.Text, test::MakeFont(c.Font, c.Size, c.Style, c.Color),
                                 c.Alignment, c.Background));
    y += 60;
  }
  const std::string file = Export("styles.xlsx", {page});
  // Both readers open the same workbook and are held to the same values, so a style that just one
  // of them accepts still fails.
  for (const std::string reader : {"fods", "gnumeric"}) {
    SCOPED_TRACE(reader);
    const std::map<std::string, TCellStyle> read = StylesOf(Dir, file, reader);
    // Together with the lookups below, this rules out additional cells with texts of their own.
    EXPECT_EQ(read.size(), std::size(cases));
    for (const TCase& c : cases) {
      // Uses find rather than at, so that one missing cell is reported and the remaining cases are
      // still checked.
      const auto found = read.find(c.Text);
      if (found == read.end()) {
        ADD_FAILURE() << "no cell \"" << c.Text << "\"";
        continue;
      }
      EXPECT_EQ(found->second, c.Read) << c.Text;
    }
  }
}

TEST_F(XLSXInterop, AWorkbookOf100000LinesOpens) {
  std::vector<TPage> pages;
  // A new page starts at every 60th line, which makes 1667 pages, the last with 40 lines. Heights
  // on a page run from 100 to 2755.
  for (int line = 0; line < 100000; ++line) {
    if (line % 60 == 0) pages.emplace_back();
    pages.back().push_back(test::MakeRun(100, 100 + (line % 60) * 45.0, "line " + std::to_string(line)));
    pages.back().push_back(test::MakeRun(1200, 100 + (line % 60) * 45.0, std::to_string(line * 3)));
  }
  SetOption("xlsx.numbers", "point");
  const std::string file = Export("long.xlsx", pages);
  const TReadSheet shown = AsShown(Dir, file);
  // Two cells for each of the 100000 lines.
  EXPECT_EQ(shown.size(), 200000u);
  // The last key in the map is the lowest row's rightmost cell. Row 99999 and column 1 show that
  // no row was lost or added at the page breaks and that the numbers stand in the second column.
  EXPECT_EQ(shown.rbegin()->first, (std::pair<int, int>{99999, 1}));
  // The last line's number is 99999 * 3 = 299997, shown without separators as the report has it.
  EXPECT_EQ(shown.rbegin()->second.Text, "299997");
}

}  // namespace
}  // namespace velto
