// The worksheet writers' files as real readers read them back: xlrd for every Excel file,
// LibreOffice for Excel, Lotus and Quattro files (as CSV, and as a flat spreadsheet for the Excel
// cells' fonts), gnumeric's ssconvert for Excel and Lotus files.
//
// Every file the tests write is checked cell by cell: row, column and the text's bytes; for Excel
// also each cell's font and alignment. Texts carry Windows-1252 bytes above 127. Readers decode
// them in their own code page, so the read-back text is encoded again in that code page and must
// give back the bytes we wrote: LibreOffice reads WK1 as Windows-1252 when told --infilter=Lotus:ANSI
// but WQ1 as code page 437, ssconvert reads WK1 as code page 850.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::RunCommand;
using test::RunJob;
using test::TPage;
using test::TRun;
using test::TTempDir;

// Normalises what a reader gives into lines "file<TAB>path", then one line per non-empty cell:
// "cell<TAB>row<TAB>col<TAB>hex of the text in the code page<TAB>further fields", or
// "error<TAB>path<TAB>message".
//   xlrd FILES...               further fields: font name, size in points, bold, italic, alignment
//   csv CODEPAGE FILES...
//   fods FILES...               further fields: font family, size, weight, style, text-align
constexpr const char* ReadBackScript = R"PY(
import csv, sys
import xml.etree.ElementTree as ET

def hx(text, codepage):
    return text.encode(codepage).hex()

def xlrd_cells(path):
    import xlrd
    wb = xlrd.open_workbook(path, formatting_info=True)
    sh = wb.sheet_by_index(0)
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            cell = sh.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY or cell.value == '':
                continue
            xf = wb.xf_list[sh.cell_xf_index(r, c)]
            font = wb.font_list[xf.font_index]
            yield [r, c, hx(cell.value, 'cp1252'), font.name, font.height // 20, int(font.bold),
                   int(font.italic), xf.alignment.hor_align]

def csv_cells(path, codepage):
    with open(path, encoding='utf-8', newline='') as f:
        for r, row in enumerate(csv.reader(f)):
            for c, value in enumerate(row):
                if value:
                    yield [r, c, hx(value, codepage)]

NS = {
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
    'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
    'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
    'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
}

def q(name):
    prefix, local = name.split(':')
    return '{%s}%s' % (NS[prefix], local)

def fods_cells(path):
    root = ET.parse(path).getroot()
    faces = {f.get(q('style:name')): f.get(q('svg:font-family')).strip("'")
             for f in root.iter(q('style:font-face'))}
    raw = {}
    for st in root.iter(q('style:style')):
        if st.get(q('style:family')) != 'table-cell':
            continue
        props = {}
        for child, keys in (('style:text-properties', ('style:font-name', 'fo:font-size', 'fo:font-weight', 'fo:font-style')),
                            ('style:paragraph-properties', ('fo:text-align',))):
            element = st.find(child, NS)
            if element is not None:
                for k in keys:
                    if element.get(q(k)) is not None:
                        props[k] = element.get(q(k))
        raw[st.get(q('style:name'))] = (st.get(q('style:parent-style-name')), props)
    def resolved(name):
        if name not in raw:
            return {}
        parent, props = raw[name]
        out = dict(resolved(parent)) if parent else {}
        out.update(props)
        return out
    sheet = next(root.iter(q('table:table')))
    column_styles = []
    for col in sheet.iter(q('table:table-column')):
        n = int(col.get(q('table:number-columns-repeated'), '1'))
        column_styles += [col.get(q('table:default-cell-style-name'))] * min(n, 1024)
    r = 0
    for row in sheet.iter(q('table:table-row')):
        c = 0
        for cell in row:
            if cell.tag not in (q('table:table-cell'), q('table:covered-table-cell')):
                continue
            n = int(cell.get(q('table:number-columns-repeated'), '1'))
            paragraphs = cell.findall('text:p', NS)
            text = '\n'.join(''.join(p.itertext()) for p in paragraphs)
            if text:
                name = cell.get(q('table:style-name')) or (column_styles[c] if c < len(column_styles) else None)
                p = resolved(name) if name else {}
                font = p.get('style:font-name', '')
                yield [r, c, hx(text, 'cp1252'), faces.get(font, font), p.get('fo:font-size', '').replace('pt', ''),
                       p.get('fo:font-weight', 'normal'), p.get('fo:font-style', 'normal'), p.get('fo:text-align', '')]
            c += n
        r += int(row.get(q('table:number-rows-repeated'), '1'))

mode, args = sys.argv[1], sys.argv[2:]
codepage = None
if mode == 'csv':
    codepage, args = args[0], args[1:]
for path in args:
    try:
        if mode == 'xlrd':
            cells = list(xlrd_cells(path))
        elif mode == 'csv':
            cells = list(csv_cells(path, codepage))
        else:
            cells = list(fods_cells(path))
    except Exception as e:
        print('error', path, repr(e).replace('\n', ' '), sep='\t')
        continue
    print('file', path, sep='\t')
    for cell in cells:
        print('cell', *cell, sep='\t')
)PY";

// A cell as a reader gave it: the text's bytes and the further fields.
struct TReadCell {
  std::string Bytes;
  std::vector<std::string> Fields;
};
using TReadSheet = std::map<std::pair<int, int>, TReadCell>;

std::string Unhex(std::string_view Hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> fields;
  std::stringstream s(Line);
  std::string f;
  while (std::getline(s, f, '\t')) fields.push_back(f);
  if (!Line.empty() && Line.back() == '\t') fields.emplace_back();
  return fields;
}

// The sheets of the script's output by file stem (the file name without folder and extension).
std::map<std::string, TReadSheet> ParseReadBack(const std::string& Output) {
  std::map<std::string, TReadSheet> sheets;
  std::stringstream lines(Output);
  std::string line;
  TReadSheet* current = nullptr;
  auto stem = [](const std::string& Path) { return std::filesystem::path(Path).stem().string(); };
  while (std::getline(lines, line)) {
    auto f = SplitTabs(line);
    if (f.size() >= 2 && f[0] == "file") {
      current = &sheets[stem(f[1])];
    } else if (f.size() >= 3 && f[0] == "error") {
      ADD_FAILURE() << "the reader refused " << f[1] << ": " << f[2];
      current = nullptr;
    } else if (f.size() >= 4 && f[0] == "cell" && current) {
      TReadCell& cell = (*current)[{std::stoi(f[1]), std::stoi(f[2])}];
      cell.Bytes = Unhex(f[3]);
      cell.Fields.assign(f.begin() + 4, f.end());
    } else if (!line.empty()) {
      ADD_FAILURE() << "unexpected reader output: " << line;
    }
  }
  return sheets;
}

// One run of the ledger job and the cell it becomes.
struct TLedgerRun {
  int Page;
  double X, Y;
  std::string Text;
  const char* FontName;
  int Size;
  TFontStyles Style;
  TAlignment Alignment;
  int Row, Col;
  std::string Cell;  // the text's bytes in the cell
};

using enum TFontStyle;
// Three pages, the second without runs: rows run on over the pages; texts with Windows-1252 bytes
// above 127, CR LF, a number-like text and an empty run.
const std::vector<TLedgerRun>& LedgerRuns() {
  static const std::vector<TLedgerRun> runs = {
      {0, 100, 100, "Ledger", "Arial", 10, {fsBold}, taLeftJustify, 0, 0, "Ledger"},
      {0, 900, 100, "caf\xE9", "Times New Roman", 12, {fsItalic}, taCenter, 0, 1, "caf\xE9"},
      {0, 1600, 100, "\x80 12,50", "Courier New", 9, {}, taRightJustify, 0, 2, "\x80 12,50"},
      {0, 100, 150, "12.50", "Arial", 10, {}, taRightJustify, 1, 0, "12.50"},
      {0, 600, 150, "A\r\nB", "Arial", 10, {fsItalic}, taLeftJustify, 1, 1, "A B"},
      {0, 900, 150, "", "Arial", 10, {}, taLeftJustify, 1, 2, ""},
      {0,
       1200,
       150,
       "Na\xEFve \xC5ngstr\xF6m",
       "Arial",
       10,
       {fsBold, fsItalic},
       taCenter,
       1,
       3,
       "Na\xEFve \xC5ngstr\xF6m"},
      {2, 100, 100, "Total", "Times New Roman", 12, {fsBold}, taLeftJustify, 2, 0, "Total"},
      {2, 1600, 100, "1,234.56", "Arial", 10, {fsBold}, taRightJustify, 2, 1, "1,234.56"},
  };
  return runs;
}

std::vector<TPage> LedgerJob() {
  std::vector<TPage> pages(3);
  for (const TLedgerRun& r : LedgerRuns()) {
    TRun run;
    run.X = r.X;
    run.Y = r.Y;
    run.Text = r.Text;
    run.Font.Name = r.FontName;
    run.Font.Size = r.Size;
    run.Font.Style = r.Style;
    run.Alignment = r.Alignment;
    pages[static_cast<std::size_t>(r.Page)].push_back(run);
  }
  return pages;
}

// LastRow + 1 lines of one run, the last line with 256 runs: the last row and column a format holds.
std::vector<TPage> EdgeJob(int LastRow) {
  std::vector<TPage> pages;
  for (int l = 0; l <= LastRow; ++l) {
    if (l % 60 == 0) pages.emplace_back();
    for (int c = 0; c < (l == LastRow ? 256 : 1); ++c) {
      TRun run;
      run.X = 100 + c * 7.0;
      run.Y = 100 + (l % 60) * 45.0;
      run.Text = "r" + std::to_string(l) + "c" + std::to_string(c);
      pages.back().push_back(run);
    }
  }
  return pages;
}

std::string Letters(std::size_t Length) {
  std::string s;
  for (std::size_t i = 0; i < Length; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Three runs on three lines: a text of 2100 bytes, a text longer than the format holds, and a short one.
std::vector<TPage> LongJob(std::size_t Longest) {
  std::vector<TPage> page(1);
  for (std::string text : {Letters(2100), Letters(Longest + 100), std::string("after")}) {
    TRun run;
    run.Y = 100 + 100.0 * static_cast<double>(page[0].size());
    run.Text = text;
    page[0].push_back(run);
  }
  return page;
}

// The files of the tests, named <stem>.<ext> with stems unique over all formats (LibreOffice names
// its output after the stem).
class TSheetFiles {
 public:
  explicit TSheetFiles(const TTempDir& Dir) : Folder(Dir.Path() / "in") {
    std::filesystem::create_directory(Folder);
    auto exportTo = [this](TVeltoFilter&& Filter, const std::vector<TPage>& Pages) { RunJob(Filter, Pages); };
    exportTo(TXLSFilter(Path("ledger_xls.xls")), LedgerJob());
    exportTo(TWK1Filter(Path("ledger_wk1.wk1")), LedgerJob());
    exportTo(TWQ1Filter(Path("ledger_wq1.wq1")), LedgerJob());
    TRun total, amount;
    total.Text = "Total";
    total.X = total.Y = amount.Y = 100;
    amount.Text = "12.50";
    amount.X = 900;
    amount.Alignment = taRightJustify;
    exportTo(TXLSFilter(Path("example_xls.xls")), {{total, amount}});
    exportTo(TXLSFilter(Path("empty_xls.xls")), {});
    exportTo(TWK1Filter(Path("empty_wk1.wk1")), {});
    exportTo(TXLSFilter(Path("edge_xls.xls")), EdgeJob(16383));
    exportTo(TWK1Filter(Path("edge_wk1.wk1")), EdgeJob(65535));
    exportTo(TWQ1Filter(Path("edge_wq1.wq1")), EdgeJob(32767));
    exportTo(TXLSFilter(Path("long_xls.xls")), LongJob(65527));
    exportTo(TWK1Filter(Path("long_wk1.wk1")), LongJob(65528));
    exportTo(TWQ1Filter(Path("long_wq1.wq1")), LongJob(255));
  }

  std::string Path(const std::string& Name) const { return (Folder / Name).string(); }
  // The quoted paths of the named files, for a command line.
  std::string Args(std::initializer_list<const char*> Names) const {
    std::string s;
    for (const char* n : Names) s += " '" + Path(n) + "'";
    return s;
  }
  std::string Args(const char* Extension) const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(Folder))
      if (e.path().extension() == Extension) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::string s;
    for (const std::string& n : names) s += " '" + n + "'";
    return s;
  }

 private:
  std::filesystem::path Folder;
};

std::string Script(const TTempDir& Dir) {
  std::string path = Dir.File("read_back.py");
  test::WriteFile(path, ReadBackScript);
  return "/usr/bin/python3 '" + path + "'";
}

std::map<std::string, TReadSheet> ReadBack(const TTempDir& Dir, const std::string& Args) {
  std::string output;
  int status = RunCommand(Script(Dir) + " " + Args + " 2>&1", &output);
  EXPECT_EQ(status, 0) << output;
  return ParseReadBack(output);
}

// Converts Files with LibreOffice into Dir/<OutFolder>, with a profile folder of its own, and
// returns the converted files' folder.
std::filesystem::path LibreOffice(const TTempDir& Dir, const std::string& OutFolder,
                                  const std::string& Convert, const std::string& Files,
                                  const std::string& InFilter = {}) {
  std::string soffice = test::FindProgram("soffice");
  std::filesystem::path out = Dir.Path() / OutFolder;
  std::filesystem::create_directory(out);
  std::string profile = (Dir.Path() / (OutFolder + "_profile")).string();
  std::string command = "timeout 300 '" + soffice + "' --headless -env:UserInstallation=file://" + profile +
                        (InFilter.empty() ? "" : " --infilter=" + InFilter) + " --convert-to '" + Convert +
                        "' --outdir '" + out.string() + "'" + Files + " 2>&1";
  std::string output;
  EXPECT_EQ(RunCommand(command, &output), 0) << output;
  return out;
}

const std::string CSVFilter = "csv:Text - txt - csv (StarCalc):44,34,76";  // comma, quote, UTF-8

std::string Quoted(const std::filesystem::path& P) { return " '" + P.string() + "'"; }

// Every ledger run's text stands in its row and column, and nothing else is in the sheet.
void ExpectLedgerTexts(const TReadSheet& Sheet, const std::string& Reader) {
  std::size_t written = 0;
  for (const TLedgerRun& r : LedgerRuns()) {
    if (r.Cell.empty()) continue;
    ++written;
    auto it = Sheet.find({r.Row, r.Col});
    if (it == Sheet.end()) {
      ADD_FAILURE() << Reader << ": no cell at row " << r.Row << ", column " << r.Col;
      continue;
    }
    EXPECT_EQ(test::ToHex(it->second.Bytes), test::ToHex(r.Cell))
        << Reader << " at row " << r.Row << ", column " << r.Col;
  }
  EXPECT_EQ(Sheet.size(), written) << Reader;
}

void ExpectCell(const std::map<std::string, TReadSheet>& Sheets, const std::string& Stem, int Row, int Col,
                const std::string& Text, const std::string& Reader) {
  auto sheet = Sheets.find(Stem);
  ASSERT_NE(sheet, Sheets.end()) << Reader << " read nothing from " << Stem;
  auto cell = sheet->second.find({Row, Col});
  ASSERT_NE(cell, sheet->second.end())
      << Reader << ": " << Stem << " has no cell at row " << Row << ", column " << Col;
  const std::string& read = cell->second.Bytes;
  if (Text.size() <= 40) {
    EXPECT_EQ(read, Text) << Reader << ": " << Stem << " at row " << Row << ", column " << Col;
  } else {
    EXPECT_TRUE(read == Text) << Reader << ": " << Stem << " at row " << Row << ", column " << Col
                              << " holds " << read.size() << " bytes, not the " << Text.size() << " written";
  }
}

// The last row and column each hold their cell, and the cell count is that of the job.
void ExpectEdge(const std::map<std::string, TReadSheet>& Sheets, const std::string& Stem, int LastRow,
                const std::string& Reader) {
  ExpectCell(Sheets, Stem, 0, 0, "r0c0", Reader);
  ExpectCell(Sheets, Stem, LastRow, 0, "r" + std::to_string(LastRow) + "c0", Reader);
  ExpectCell(Sheets, Stem, LastRow, 255, "r" + std::to_string(LastRow) + "c255", Reader);
  auto sheet = Sheets.find(Stem);
  if (sheet != Sheets.end()) {
    EXPECT_EQ(sheet->second.size(), static_cast<std::size_t>(LastRow) + 256) << Reader << ": " << Stem;
  }
}

void ExpectLong(const std::map<std::string, TReadSheet>& Sheets, const std::string& Stem, std::size_t Kept,
                const std::string& Reader) {
  ExpectCell(Sheets, Stem, 0, 0, Letters(std::min<std::size_t>(2100, Kept)), Reader);
  ExpectCell(Sheets, Stem, 1, 0, Letters(Kept), Reader);
  ExpectCell(Sheets, Stem, 2, 0, "after", Reader);
}

// What each exported sheet reads back as, whatever the reader.
struct TExpectedSheet {
  const char* Stem;
  enum { Ledger, Example, Empty, Edge, Long } Kind;
  int Limit = 0;  // Edge: the last row; Long: the bytes of a text the format keeps
};
const TExpectedSheet ExpectedSheets[] = {
    {"ledger_xls", TExpectedSheet::Ledger},    {"example_xls", TExpectedSheet::Example},
    {"empty_xls", TExpectedSheet::Empty},      {"edge_xls", TExpectedSheet::Edge, 16383},
    {"long_xls", TExpectedSheet::Long, 65527}, {"ledger_wk1", TExpectedSheet::Ledger},
    {"empty_wk1", TExpectedSheet::Empty},      {"edge_wk1", TExpectedSheet::Edge, 65535},
    {"long_wk1", TExpectedSheet::Long, 65528}, {"ledger_wq1", TExpectedSheet::Ledger},
    {"edge_wq1", TExpectedSheet::Edge, 32767}, {"long_wq1", TExpectedSheet::Long, 255},
};

// Checks each named sheet as Reader read it against ExpectedSheets.
void ExpectSheets(const std::map<std::string, TReadSheet>& Read,
                  std::initializer_list<std::string_view> Stems, const std::string& Reader) {
  for (std::string_view stem : Stems) {
    const TExpectedSheet* e = nullptr;
    for (const TExpectedSheet& x : ExpectedSheets)
      if (stem == x.Stem) e = &x;
    ASSERT_NE(e, nullptr) << stem;
    auto sheet = Read.find(e->Stem);
    ASSERT_NE(sheet, Read.end()) << Reader << " read nothing from " << e->Stem;
    switch (e->Kind) {
      case TExpectedSheet::Ledger:
        ExpectLedgerTexts(sheet->second, Reader + ", " + e->Stem);
        break;
      case TExpectedSheet::Example:
        ExpectCell(Read, e->Stem, 0, 0, "Total", Reader);
        ExpectCell(Read, e->Stem, 0, 1, "12.50", Reader);
        break;
      case TExpectedSheet::Empty:
        EXPECT_TRUE(sheet->second.empty()) << Reader << ": " << e->Stem;
        break;
      case TExpectedSheet::Edge:
        ExpectEdge(Read, e->Stem, e->Limit, Reader);
        break;
      case TExpectedSheet::Long:
        ExpectLong(Read, e->Stem, static_cast<std::size_t>(e->Limit), Reader);
        break;
    }
  }
}

// The sheets of two reads in one map.
std::map<std::string, TReadSheet> Both(std::map<std::string, TReadSheet> A,
                                       std::map<std::string, TReadSheet> B) {
  A.merge(B);
  return A;
}

TEST(SheetInterop, XlrdReadsEveryExcelFile) {
  VELTO_REQUIRE_READERS("python3:xlrd");
  TTempDir dir;
  TSheetFiles files(dir);
  auto sheets = ReadBack(dir, "xlrd" + files.Args(".xls"));
  ASSERT_EQ(sheets.size(), 5u);

  // Fields: font name, size, bold, italic, alignment (1 left, 2 centred, 3 right).
  const TReadSheet& ledger = sheets["ledger_xls"];
  ExpectLedgerTexts(ledger, "xlrd");
  for (const TLedgerRun& r : LedgerRuns()) {
    auto it = ledger.find({r.Row, r.Col});
    if (r.Cell.empty() || it == ledger.end()) continue;
    const int align = r.Alignment == taRightJustify ? 3 : r.Alignment == taCenter ? 2 : 1;
    const std::vector<std::string> expected = {r.FontName, std::to_string(r.Size),
                                               r.Style.Contains(fsBold) ? "1" : "0",
                                               r.Style.Contains(fsItalic) ? "1" : "0", std::to_string(align)};
    EXPECT_EQ(it->second.Fields, expected) << "row " << r.Row << ", column " << r.Col;
  }

  const TReadSheet& example = sheets["example_xls"];
  ASSERT_EQ(example.size(), 2u);
  EXPECT_EQ(example.at({0, 0}).Bytes, "Total");
  EXPECT_EQ(example.at({0, 0}).Fields, (std::vector<std::string>{"Arial", "10", "0", "0", "1"}));
  EXPECT_EQ(example.at({0, 1}).Bytes, "12.50");
  EXPECT_EQ(example.at({0, 1}).Fields, (std::vector<std::string>{"Arial", "10", "0", "0", "3"}));

  ExpectSheets(sheets, {"empty_xls", "edge_xls", "long_xls"}, "xlrd");
}

TEST(SheetInterop, LibreOfficeReadsTheCellsOfEveryFormat) {
  VELTO_REQUIRE_READERS("soffice");
  TTempDir dir;
  TSheetFiles files(dir);
  // One run for the Excel and Quattro files, one for the Lotus files, which need the ANSI filter.
  auto csv = LibreOffice(dir, "csv", CSVFilter, files.Args(".xls") + files.Args(".wq1"));
  auto csvLotus = LibreOffice(dir, "csv_lotus", CSVFilter, files.Args(".wk1"), "Lotus:ANSI");

  auto read =
      Both(ReadBack(dir, "csv cp1252" + Quoted(csv / "ledger_xls.csv") + Quoted(csv / "example_xls.csv") +
                             Quoted(csv / "empty_xls.csv") + Quoted(csv / "edge_xls.csv") +
                             Quoted(csv / "long_xls.csv") + Quoted(csvLotus / "ledger_wk1.csv") +
                             Quoted(csvLotus / "empty_wk1.csv") + Quoted(csvLotus / "edge_wk1.csv") +
                             Quoted(csvLotus / "long_wk1.csv") + Quoted(csv / "edge_wq1.csv") +
                             Quoted(csv / "long_wq1.csv")),
           ReadBack(dir, "csv cp437" + Quoted(csv / "ledger_wq1.csv")));
  ExpectSheets(read,
               {"ledger_xls", "example_xls", "empty_xls", "edge_xls", "long_xls", "ledger_wk1", "empty_wk1",
                "edge_wk1", "long_wk1", "ledger_wq1", "edge_wq1", "long_wq1"},
               "LibreOffice");
}

TEST(SheetInterop, LibreOfficeKeepsEachExcelCellsOwnFont) {
  VELTO_REQUIRE_READERS("soffice");
  TTempDir dir;
  TSheetFiles files(dir);
  auto fods = LibreOffice(dir, "fods", "fods", files.Args({"ledger_xls.xls", "example_xls.xls"}));
  auto sheets = ReadBack(dir, "fods" + Quoted(fods / "ledger_xls.fods") + Quoted(fods / "example_xls.fods"));

  // Fields: font family, size, weight, style, text-align.
  const TReadSheet& ledger = sheets["ledger_xls"];
  ExpectLedgerTexts(ledger, "LibreOffice, fods");
  for (const TLedgerRun& r : LedgerRuns()) {
    auto it = ledger.find({r.Row, r.Col});
    if (r.Cell.empty() || it == ledger.end()) continue;
    const char* align = r.Alignment == taRightJustify ? "end" : r.Alignment == taCenter ? "center" : "start";
    const std::vector<std::string> expected = {r.FontName, std::to_string(r.Size),
                                               r.Style.Contains(fsBold) ? "bold" : "normal",
                                               r.Style.Contains(fsItalic) ? "italic" : "normal", align};
    EXPECT_EQ(it->second.Fields, expected) << "row " << r.Row << ", column " << r.Col;
  }
  const TReadSheet& example = sheets["example_xls"];
  ASSERT_EQ(example.size(), 2u);
  EXPECT_EQ(example.at({0, 0}).Fields,
            (std::vector<std::string>{"Arial", "10", "normal", "normal", "start"}));
  EXPECT_EQ(example.at({0, 1}).Fields, (std::vector<std::string>{"Arial", "10", "normal", "normal", "end"}));
}

TEST(SheetInterop, SsconvertAgreesForExcelAndLotus) {
  VELTO_REQUIRE_READERS("ssconvert");
  std::string ssconvert = test::FindProgram("ssconvert");
  TTempDir dir;
  TSheetFiles files(dir);
  std::filesystem::path out = dir.Path() / "ssconvert";
  std::filesystem::create_directory(out);
  // ssconvert gives up on an Excel record of 20000 bytes or more, so long_xls is left to the others.
  for (const char* name : {"ledger_xls.xls", "example_xls.xls", "empty_xls.xls", "edge_xls.xls",
                           "ledger_wk1.wk1", "empty_wk1.wk1", "edge_wk1.wk1", "long_wk1.wk1"}) {
    std::string csv = (out / std::filesystem::path(name).stem()).string() + ".csv";
    std::string output;
    EXPECT_EQ(RunCommand(
                  "'" + ssconvert + "' -T Gnumeric_stf:stf_csv '" + files.Path(name) + "' '" + csv + "' 2>&1",
                  &output),
              0)
        << name << ": " << output;
  }
  auto read = Both(ReadBack(dir, "csv cp1252" + Quoted(out / "ledger_xls.csv") +
                                     Quoted(out / "example_xls.csv") + Quoted(out / "empty_xls.csv") +
                                     Quoted(out / "edge_xls.csv") + Quoted(out / "empty_wk1.csv") +
                                     Quoted(out / "edge_wk1.csv") + Quoted(out / "long_wk1.csv")),
                   ReadBack(dir, "csv cp850" + Quoted(out / "ledger_wk1.csv")));
  ExpectSheets(read,
               {"ledger_xls", "example_xls", "empty_xls", "edge_xls", "ledger_wk1", "empty_wk1", "edge_wk1",
                "long_wk1"},
               "ssconvert");
}

}  // namespace
}  // namespace velto
