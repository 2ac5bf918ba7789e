// The Excel workbook writer's files as LibreOffice reads them back: the cells as shown (CSV with
// the number formats applied) and the cells' kinds and values (a flat spreadsheet, fods): numbers
// and dates must be numbers and dates, texts must be every run's text exactly, in its column.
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

struct TReadCell {
  std::string Text;  // UTF-8
  std::string Kind;
  std::string Value;
};
using TReadSheet = std::map<std::pair<int, int>, TReadCell>;

std::string Unhex(std::string_view Hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Converts File with LibreOffice to Convert in Dir/Folder, with a profile folder of its own, and
// reads the converted sheet back.
TReadSheet ReadBack(const TTempDir& Dir, const std::string& File, const std::string& Folder,
                    const std::string& Convert, const std::string& Mode) {
  const std::string soffice = test::FindProgram("soffice");
  const std::filesystem::path out = Dir.Path() / Folder;
  std::filesystem::create_directory(out);
  const std::string profile = (Dir.Path() / (Folder + "_profile")).string();
  std::string output;
  EXPECT_EQ(
      RunCommand("timeout 300 '" + soffice + "' --headless -env:UserInstallation=file://" + profile +
                     " --convert-to '" + Convert + "' --outdir '" + out.string() + "' '" + File + "' 2>&1",
                 &output),
      0)
      << output;
  const std::string script = (Dir.Path() / "read_back.py").string();
  test::WriteFile(script, ReadBackScript);
  const std::string converted =
      (out / (std::filesystem::path(File).stem().string() + (Mode == "csv" ? ".csv" : ".fods"))).string();
  output.clear();
  EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' " + Mode + " '" + converted + "' 2>&1", &output), 0)
      << output;
  TReadSheet sheet;
  std::stringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    while (f.size() < 5) f.emplace_back();
    sheet[{std::stoi(f[0]), std::stoi(f[1])}] = {Unhex(f[2]), f[3], f[4]};
  }
  return sheet;
}

// The cells as shown, with the number formats applied (UTF-8, comma-separated).
TReadSheet AsShown(const TTempDir& Dir, const std::string& File) {
  return ReadBack(Dir, File, "csv", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", "csv");
}
// The cells' kinds and values.
TReadSheet AsData(const TTempDir& Dir, const std::string& File) {
  return ReadBack(Dir, File, "fods", "fods", "fods");
}

// The column of the cell in Row whose text is Text, or -1.
int ColumnOf(const TReadSheet& Sheet, int Row, const std::string& Text) {
  for (const auto& [at, cell] : Sheet)
    if (at.first == Row && cell.Text == Text) return at.second;
  return -1;
}

// The rows of Sheet, each its texts in column order.
std::map<int, std::vector<std::string>> RowTexts(const TReadSheet& Sheet) {
  std::map<int, std::vector<std::string>> rows;
  for (const auto& [at, cell] : Sheet) rows[at.first].push_back(cell.Text);
  return rows;
}

// The texts of each line of Pages, in the order they stand on it, in UTF-8.
std::vector<std::vector<std::string>> LineTexts(const std::vector<TPage>& Pages, bool Utf8) {
  std::vector<std::vector<std::string>> lines;
  for (const TPage& page : Pages) {
    std::map<double, std::vector<std::pair<double, std::string>>> byTop;
    for (const TRun& r : page)
      if (!r.Text.empty()) byTop[r.Y].emplace_back(r.X, Utf8 ? r.Text : Cp1252ToUtf8(r.Text));
    for (auto& [top, runs] : byTop) {
      std::sort(runs.begin(), runs.end());
      lines.emplace_back();
      for (const auto& run : runs) lines.back().push_back(run.second);
    }
  }
  return lines;
}

class XLSXInterop : public ::testing::Test {
 protected:
  void SetUp() override { VELTO_REQUIRE_READERS("soffice"); }
  void TearDown() override {
    SetOption("xlsx.numbers", "no");
    SetOption("xlsx.columns", "order");
  }
  std::string Export(const std::string& Name, const std::vector<TPage>& Pages) {
    const std::string file = Dir.File(Name);
    TXLSXFilter filter(file);
    RunJob(filter, Pages);
    return file;
  }
  TTempDir Dir;
};

TEST_F(XLSXInterop, TheInvoiceIsDataInItsColumns) {
  SetOption("xlsx.numbers", "point");
  SetOption("xlsx.columns", "position");
  const std::string file = Export("invoice.xlsx", InvoiceReport());
  const TReadSheet shown = AsShown(Dir, file);
  const TReadSheet data = AsData(Dir, file);

  // Every line's texts as the report showed them, in order.
  std::vector<std::vector<std::string>> rows;
  for (auto& [row, texts] : RowTexts(shown)) rows.push_back(texts);
  EXPECT_EQ(rows, LineTexts(InvoiceReport(), false));

  // Heading on row 2 (0-based), items on rows 3 to 7, totals on rows 8 to 10.
  const int description = ColumnOf(shown, 2, "Description");
  const int amount = ColumnOf(shown, 2, "Amount");
  const int date = ColumnOf(shown, 2, "Date");
  ASSERT_GE(description, 0);
  ASSERT_GE(amount, 0);
  EXPECT_EQ(ColumnOf(shown, 8, "Subtotal"), description);
  EXPECT_EQ(ColumnOf(shown, 9, "VAT 20 %"), description);
  EXPECT_EQ(ColumnOf(shown, 10, "Total due"), description);
  double items = 0;
  std::vector<double> amounts;
  for (int row = 3; row <= 7; ++row) {
    const TReadCell& a = data.at({row, amount});
    EXPECT_TRUE(a.Kind == "float" || a.Kind == "currency") << a.Kind << " " << a.Text;
    amounts.push_back(std::stod(a.Value));
    items += amounts.back();
    EXPECT_EQ(data.at({row, date}).Kind, "date") << data.at({row, date}).Text;
  }
  const std::vector<double> expected = InvoiceAmounts();
  ASSERT_EQ(amounts.size(), expected.size());
  for (std::size_t i = 0; i < amounts.size(); ++i) EXPECT_NEAR(amounts[i], expected[i], 1e-9);
  const double subtotal = std::stod(data.at({8, amount}).Value);
  const double vat = std::stod(data.at({9, amount}).Value);
  EXPECT_NEAR(items, subtotal, 1e-9);
  EXPECT_NEAR(subtotal + vat, InvoiceTotal(), 1e-9);
  EXPECT_NEAR(std::stod(data.at({10, amount}).Value), InvoiceTotal(), 1e-9);
  EXPECT_EQ(data.at({3, date}).Value, "2026-12-01");
  // Look-alikes stay texts.
  for (const auto& [at, cell] : data) {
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
  std::vector<ledger_run> runs(LEDGER_RUNS_PER_PAGE);
  for (int p = 0; p < 3; ++p) {
    ledger_page(p, runs.data());
    pages.emplace_back();
    for (const ledger_run& r : runs) {
      const ledger_font& f = LEDGER_FONT_TABLE[r.font];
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
  for (int row = 0; row < 3 * LEDGER_LINES; ++row) {
    for (int col = 0; col < LEDGER_COLUMNS; ++col)
      ASSERT_TRUE(shown.count({row, col})) << "row " << row << " column " << col;  // one column each
    EXPECT_EQ(data.at({row, 3}).Kind, "float") << data.at({row, 3}).Text;
    sum += std::stod(data.at({row, 3}).Value);
    dates += data.at({row, 0}).Kind == "date";
    EXPECT_EQ(data.at({row, 2}).Kind, "string");  // ACC-1042
  }
  EXPECT_EQ(dates, 3 * LEDGER_LINES);
  EXPECT_NEAR(sum, amounts, 1e-6);
}

TEST_F(XLSXInterop, EveryTextOfTheMultilingualReportIsKeptExactly) {
  std::string file;
  {
    test::TUtf8Texts utf8;
    file = Export("multilingual.xlsx", MultilingualReport());
  }
  std::vector<std::vector<std::string>> rows;
  for (auto& [row, texts] : RowTexts(AsShown(Dir, file))) rows.push_back(texts);
  EXPECT_EQ(rows, LineTexts(MultilingualReport(), true));
}

TEST_F(XLSXInterop, AWorkbookOf100000LinesOpens) {
  std::vector<TPage> pages;
  for (int line = 0; line < 100000; ++line) {
    if (line % 60 == 0) pages.emplace_back();
    pages.back().push_back(test::MakeRun(100, 100 + (line % 60) * 45.0, "line " + std::to_string(line)));
    pages.back().push_back(test::MakeRun(1200, 100 + (line % 60) * 45.0, std::to_string(line * 3)));
  }
  SetOption("xlsx.numbers", "point");
  const std::string file = Export("long.xlsx", pages);
  const TReadSheet shown = AsShown(Dir, file);
  EXPECT_EQ(shown.size(), 200000u);
  EXPECT_EQ(shown.rbegin()->first, (std::pair<int, int>{99999, 1}));
  EXPECT_EQ(shown.rbegin()->second.Text, "299997");
}

}  // namespace
}  // namespace velto
