// Worksheets as data, as real readers read them back: the invoice and a three-page ledger exported
// to Excel, Lotus and Quattro with numbers (point) and columns by position. LibreOffice (CSV as
// shown, and CSV of the values), xlrd (cell types, values and number formats) and gnumeric's
// ssconvert (values) must each find every run in its row and in the column of its report column,
// numbers as numbers whose sums are the report's, and dates as dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "bench/ledger_workload.h"
#include "formats/sheet/cell_value.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"
#include <velto/wk1_options.h>
#include <velto/wq1_options.h>
#include <velto/xls_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::TTempDir;

// Prints one line per non-empty cell: "cell<TAB>stem<TAB>row<TAB>col<TAB>text[<TAB>type<TAB>format]".
//   csv FILES...    the text as the CSV holds it (UTF-8)
//   xlrd FILES...   repr of the value, xlrd's cell type (1 text, 2 number, 3 date), the format string
constexpr const char* ReadBackScript = R"PY(
import csv, os, sys
mode, paths = sys.argv[1], sys.argv[2:]
for path in paths:
    stem = os.path.splitext(os.path.basename(path))[0]
    if mode == 'csv':
        with open(path, encoding='utf-8', newline='') as f:
            for r, row in enumerate(csv.reader(f)):
                for c, v in enumerate(row):
                    if v:
                        print('cell', stem, r, c, v.replace('\u2212', '-'), sep='\t')
    else:
        import xlrd
        wb = xlrd.open_workbook(path, formatting_info=True)
        sh = wb.sheet_by_index(0)
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY or cell.value == '':
                    continue
                fmt = wb.format_map[wb.xf_list[cell.xf_index].format_key].format_str
                value = cell.value if cell.ctype == xlrd.XL_CELL_TEXT else repr(float(cell.value))
                print('cell', stem, r, c, value, cell.ctype, fmt, sep='\t')
)PY";

struct TReadCell {
  std::string Text;
  int Type = 0;        // xlrd only
  std::string Format;  // xlrd only
};
using TReadSheet = std::map<std::pair<int, int>, TReadCell>;

// A run of a job as the sheet must show it.
struct TExpectedRun {
  int Row;
  double X;
  TAlignment Alignment;
  std::string Text;  // UTF-8
  TCellValue Value;
};

// The runs of pages of (X, Y, alignment, Windows-1252 text): each page's distinct tops are its
// rows, the rows running on over the pages.
struct TSourceRun {
  int Page;
  double X, Y;
  TAlignment Alignment;
  std::string Text;
};
std::vector<TExpectedRun> Expected(const std::vector<TSourceRun>& Runs) {
  std::vector<std::pair<int, double>> lines;
  for (const TSourceRun& r : Runs) lines.emplace_back(r.Page, r.Y);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::vector<TExpectedRun> out;
  for (const TSourceRun& r : Runs) {
    const auto row =
        std::lower_bound(lines.begin(), lines.end(), std::make_pair(r.Page, r.Y)) - lines.begin();
    out.push_back({static_cast<int>(row), r.X, r.Alignment, Cp1252ToUtf8(r.Text),
                   ReadCell(r.Text, TNumberStyle::Point)});
  }
  return out;
}

std::vector<TExpectedRun> InvoiceRuns() {
  std::vector<TSourceRun> runs;
  const std::vector<test::TPage> invoice = test::InvoiceReport();
  for (const test::TRun& r : invoice[0]) runs.push_back({0, r.X, r.Y, r.Alignment, r.Text});
  return Expected(runs);
}

constexpr int LedgerPages = 3;
std::vector<TExpectedRun> LedgerExpected() {
  static const TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
  std::vector<TSourceRun> runs;
  const std::vector<ledger_run> ledger = LedgerRuns(LedgerPages);
  for (std::size_t i = 0; i < ledger.size(); ++i)
    runs.push_back({static_cast<int>(i / LEDGER_RUNS_PER_PAGE), static_cast<double>(ledger[i].x),
                    static_cast<double>(ledger[i].y), alignments[ledger[i].align], ledger[i].text});
  return Expected(runs);
}

// Sets a writer's options for as long as it lives.
struct TDataOptions {
  explicit TDataOptions(TSheetOptions& O) : Options(O) {
    Options.Numbers = TNumberStyle::Point;
    Options.Columns = TColumnPlacement::Position;
  }
  ~TDataOptions() {
    Options.Numbers = TNumberStyle::None;
    Options.Columns = TColumnPlacement::Order;
  }
  TDataOptions(const TDataOptions&) = delete;
  TDataOptions& operator=(const TDataOptions&) = delete;
  TSheetOptions& Options;
};

// How a reader shows a cell, and whether that is the run's cell.
enum class TShown {
  AsShown,  // every cell as the report showed it (Excel as shown)
  Values,   // texts as written; numbers as their value; dates as a date (not their serial number)
  Serials,  // texts as written; numbers and dates as their value (a date: its serial number)
  Xlrd,     // texts as written; numbers type 2 with their format, dates type 3 in yyyy-mm-dd
};

bool SameNumber(const std::string& Text, double Value) {
  char* end = nullptr;
  const double v = std::strtod(Text.c_str(), &end);
  return end != Text.c_str() && *end == '\0' &&
         std::fabs(v - Value) <= 1e-9 * std::max(1.0, std::fabs(Value));
}

bool Matches(const TReadCell& Cell, const TExpectedRun& Run, TShown Shown) {
  const TCellKind kind = Run.Value.Kind;
  switch (Shown) {
    case TShown::AsShown:
      return Cell.Text == Run.Text;
    case TShown::Values:
      if (kind == TCellKind::Text) return Cell.Text == Run.Text;
      // LibreOffice writes a percent as one even among values.
      if (kind == TCellKind::Number && Run.Value.Look.Percent && !Cell.Text.empty() &&
          Cell.Text.back() == '%')
        return SameNumber(Cell.Text.substr(0, Cell.Text.find_last_not_of(" %") + 1), Run.Value.Value * 100);
      if (kind == TCellKind::Number) return SameNumber(Cell.Text, Run.Value.Value);
      // A date: shown as a date (no number) with its year and the day of its month.
      return !SameNumber(Cell.Text, std::strtod(Cell.Text.c_str(), nullptr)) &&
             Cell.Text.find("26") != std::string::npos &&
             Cell.Text.find(std::to_string(std::stoi(Run.Text.substr(8, 2)))) != std::string::npos;
    case TShown::Serials:
      return kind == TCellKind::Text ? Cell.Text == Run.Text : SameNumber(Cell.Text, Run.Value.Value);
    case TShown::Xlrd:
      if (kind == TCellKind::Text) return Cell.Type == 1 && Cell.Text == Run.Text;
      if (kind == TCellKind::Date)
        return Cell.Type == 3 && SameNumber(Cell.Text, Run.Value.Value) && Cell.Format == DateFormat;
      return Cell.Type == 2 && SameNumber(Cell.Text, Run.Value.Value) &&
             Cell.Format == Cp1252ToUtf8(NumberFormatOf(Run.Value.Look));
  }
  return false;
}

// Finds every run in its row, and checks that the runs of one report column (one anchor and
// alignment) share one sheet column, that a line's columns go left to right, and that the sheet
// holds nothing else. Returns each run's column (-1 when not found).
std::vector<int> ExpectRunsInColumns(const TReadSheet& Sheet, const std::vector<TExpectedRun>& Runs,
                                     TShown Shown, const std::string& Reader) {
  std::vector<int> cols(Runs.size(), -1);
  std::map<std::pair<double, int>, int> columnOf;
  std::size_t written = 0;
  for (std::size_t i = 0; i < Runs.size(); ++i) {
    const TExpectedRun& r = Runs[i];
    if (r.Text.empty()) continue;
    ++written;
    for (const auto& [place, cell] : Sheet)
      if (place.first == r.Row && Matches(cell, r, Shown)) {
        if (cols[i] >= 0) ADD_FAILURE() << Reader << ": \"" << r.Text << "\" twice in row " << r.Row;
        cols[i] = place.second;
      }
    if (cols[i] < 0) {
      ADD_FAILURE() << Reader << ": \"" << r.Text << "\" not found in row " << r.Row;
      continue;
    }
    auto [it, fresh] = columnOf.emplace(std::make_pair(r.X, static_cast<int>(r.Alignment)), cols[i]);
    EXPECT_EQ(it->second, cols[i]) << Reader << ": \"" << r.Text << "\" left its report column";
  }
  for (std::size_t i = 0; i < Runs.size(); ++i)
    for (std::size_t j = 0; j < Runs.size(); ++j)
      if (Runs[i].Row == Runs[j].Row && Runs[i].X < Runs[j].X && cols[i] >= 0 && cols[j] >= 0) {
        EXPECT_LT(cols[i], cols[j]) << Reader << ": \"" << Runs[i].Text << "\" and \"" << Runs[j].Text
                                    << "\"";
      }
  EXPECT_EQ(Sheet.size(), written) << Reader << ": cells that are no run's";
  return cols;
}

double ValueAt(const TReadSheet& Sheet, int Row, int Col) {
  auto it = Sheet.find({Row, Col});
  return it == Sheet.end() ? std::nan("") : std::strtod(it->second.Text.c_str(), nullptr);
}

std::size_t IndexOf(const std::vector<TExpectedRun>& Runs, const std::string& Text) {
  for (std::size_t i = 0; i < Runs.size(); ++i)
    if (Runs[i].Text == Text) return i;
  ADD_FAILURE() << "no run " << Text;
  return 0;
}

// The invoice's cells, read with numbers as values: Subtotal in the Description column, the item
// amounts in the Amount column adding up to the report's, and the totals' amounts there too.
void ExpectInvoice(const TReadSheet& Sheet, TShown Shown, const std::string& Reader) {
  const std::vector<TExpectedRun> runs = InvoiceRuns();
  const std::vector<int> cols = ExpectRunsInColumns(Sheet, runs, Shown, Reader);
  const int description = cols[IndexOf(runs, "Description")];
  const int amount = cols[IndexOf(runs, "Amount")];
  EXPECT_EQ(cols[IndexOf(runs, "Subtotal")], description) << Reader;
  EXPECT_EQ(cols[IndexOf(runs, "Total due")], description) << Reader;
  if (Shown == TShown::AsShown) return;
  std::vector<double> amounts;
  double sum = 0;
  for (const char* text :
       {"\u20AC 294.00", "\u20AC 1,112.50", "\u20AC 149.70", "(\u20AC 170.00)", "\u20AC -69.31"}) {
    const TExpectedRun& r = runs[IndexOf(runs, text)];
    amounts.push_back(ValueAt(Sheet, r.Row, amount));
    sum += amounts.back();
  }
  EXPECT_EQ(amounts, test::InvoiceAmounts()) << Reader;
  double expectedSum = 0;
  for (double a : test::InvoiceAmounts()) expectedSum += a;
  EXPECT_NEAR(sum, expectedSum, 1e-9) << Reader;
  const double subtotal = ValueAt(Sheet, runs[IndexOf(runs, "Subtotal")].Row, amount);
  const double vat = ValueAt(Sheet, runs[IndexOf(runs, "VAT 20 %")].Row, amount);
  const double total = ValueAt(Sheet, runs[IndexOf(runs, "Total due")].Row, amount);
  EXPECT_NEAR(subtotal, sum, 1e-9) << Reader;
  EXPECT_EQ(total, test::InvoiceTotal()) << Reader;
  EXPECT_NEAR(subtotal + vat, total, 1e-9) << Reader;
}

// The ledger's five report columns are the sheet's columns 0 to 4, and its amount column adds up
// to the sum of the amounts the report wrote.
void ExpectLedger(const TReadSheet& Sheet, TShown Shown, const std::string& Reader) {
  const std::vector<TExpectedRun> runs = LedgerExpected();
  const std::vector<int> cols = ExpectRunsInColumns(Sheet, runs, Shown, Reader);
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(cols[i], static_cast<int>(i % LEDGER_COLUMNS)) << Reader;
  if (Shown == TShown::AsShown) return;
  double written = 0, read = 0;
  for (std::size_t i = 3; i < runs.size(); i += LEDGER_COLUMNS) {
    written += std::strtod(runs[i].Text.c_str(), nullptr);
    read += ValueAt(Sheet, runs[i].Row, 3);
  }
  EXPECT_NEAR(read, written, 1e-6) << Reader;
}

class SheetData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir;
    In = Dir->Path() / "in";
    std::filesystem::create_directory(In);
    auto invoice = test::InvoiceReport();
    const std::vector<ledger_run> ledger = LedgerRuns(LedgerPages);
    {
      TDataOptions o(XLSFilterOptions());
      TXLSFilter a(File("invoice_xls.xls")), b(File("ledger_xls.xls"));
      test::RunJob(a, invoice);
      PlayLedger(b, ledger);
    }
    {
      TDataOptions o(WK1FilterOptions());
      TWK1Filter a(File("invoice_wk1.wk1")), b(File("ledger_wk1.wk1"));
      test::RunJob(a, invoice);
      PlayLedger(b, ledger);
    }
    {
      TDataOptions o(WQ1FilterOptions());
      TWQ1Filter a(File("invoice_wq1.wq1")), b(File("ledger_wq1.wq1"));
      test::RunJob(a, invoice);
      PlayLedger(b, ledger);
    }
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  static std::string File(const std::string& Name) { return (In / Name).string(); }
  static std::string Files(std::initializer_list<const char*> Names,
                           const std::filesystem::path& Folder = In) {
    std::string s;
    for (const char* n : Names) s += " '" + (Folder / n).string() + "'";
    return s;
  }

  // The cells the script reads from Files, by file stem.
  static std::map<std::string, TReadSheet> ReadBack(const std::string& Mode, const std::string& Files) {
    const std::string script = Dir->File("read_back.py");
    test::WriteFile(script, ReadBackScript);
    std::string output;
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' " + Mode + Files + " 2>&1", &output), 0)
        << output;
    std::map<std::string, TReadSheet> sheets;
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> f;
      std::stringstream s(line);
      for (std::string x; std::getline(s, x, '\t');) f.push_back(x);
      if (f.size() < 5 || f[0] != "cell") {
        ADD_FAILURE() << "unexpected reader output: " << line;
        continue;
      }
      TReadCell& cell = sheets[f[1]][{std::stoi(f[2]), std::stoi(f[3])}];
      cell.Text = f[4];
      if (f.size() >= 7) {
        cell.Type = std::stoi(f[5]);
        cell.Format = f[6];
      }
    }
    return sheets;
  }

  // Converts Files with LibreOffice to CSV, as shown or as values, into a folder of its own.
  static std::filesystem::path LibreOffice(const std::string& Out, bool AsShown, const std::string& Files,
                                           const std::string& InFilter = {}) {
    const std::string soffice = test::FindProgram("soffice");
    const std::filesystem::path out = Dir->Path() / Out;
    std::filesystem::create_directory(out);
    // Comma, quote, UTF-8, from line 1, default columns, language, no quoted texts only, detect
    // special numbers, and the cells as shown or not.
    const std::string filter = std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,") +
                               (AsShown ? "true" : "false");
    const std::string command = "timeout 300 '" + soffice + "' --headless -env:UserInstallation=file://" +
                                (Dir->Path() / (Out + "_profile")).string() +
                                (InFilter.empty() ? "" : " --infilter=" + InFilter) + " --convert-to '" +
                                filter + "' --outdir '" + out.string() + "'" + Files + " 2>&1";
    std::string output;
    EXPECT_EQ(RunCommand(command, &output), 0) << output;
    return out;
  }

  static TTempDir* Dir;
  static std::filesystem::path In;
};
TTempDir* SheetData::Dir = nullptr;
std::filesystem::path SheetData::In;

const TReadSheet& Sheet(const std::map<std::string, TReadSheet>& Sheets, const std::string& Stem) {
  static const TReadSheet none;
  auto it = Sheets.find(Stem);
  if (it == Sheets.end()) {
    ADD_FAILURE() << "nothing read from " << Stem;
    return none;
  }
  return it->second;
}

TEST_F(SheetData, LibreOfficeShowsEachRunInItsColumnWithNumbersAndDates) {
  VELTO_REQUIRE_READERS("soffice");
  // Excel as shown gives back every run's text; Lotus and Quattro show numbers in their nearest
  // format (the reader's currency sign), so their cells are read as values.
  const auto shown = LibreOffice("shown", true, Files({"invoice_xls.xls", "ledger_xls.xls"}));
  const auto values = LibreOffice(
      "values", false, Files({"invoice_xls.xls", "ledger_xls.xls", "invoice_wq1.wq1", "ledger_wq1.wq1"}));
  const auto lotus = LibreOffice("lotus", false, Files({"invoice_wk1.wk1", "ledger_wk1.wk1"}), "Lotus:ANSI");
  const auto asShown = ReadBack("csv", Files({"invoice_xls.csv", "ledger_xls.csv"}, shown));
  ExpectInvoice(Sheet(asShown, "invoice_xls"), TShown::AsShown, "LibreOffice, XLS as shown");
  ExpectLedger(Sheet(asShown, "ledger_xls"), TShown::AsShown, "LibreOffice, XLS as shown");
  auto read = ReadBack(
      "csv", Files({"invoice_xls.csv", "ledger_xls.csv", "invoice_wq1.csv", "ledger_wq1.csv"}, values));
  read.merge(ReadBack("csv", Files({"invoice_wk1.csv", "ledger_wk1.csv"}, lotus)));
  for (const char* f : {"xls", "wk1", "wq1"}) {
    ExpectInvoice(Sheet(read, std::string("invoice_") + f), TShown::Values, std::string("LibreOffice, ") + f);
    ExpectLedger(Sheet(read, std::string("ledger_") + f), TShown::Values, std::string("LibreOffice, ") + f);
  }
}

TEST_F(SheetData, XlrdReadsNumbersAndDatesWithTheirFormats) {
  VELTO_REQUIRE_READERS("python3:xlrd");
  const auto read = ReadBack("xlrd", Files({"invoice_xls.xls", "ledger_xls.xls"}));
  ExpectInvoice(Sheet(read, "invoice_xls"), TShown::Xlrd, "xlrd");
  ExpectLedger(Sheet(read, "ledger_xls"), TShown::Xlrd, "xlrd");
}

TEST_F(SheetData, SsconvertAgreesForExcelAndLotus) {
  VELTO_REQUIRE_READERS("ssconvert");
  const std::string ssconvert = test::FindProgram("ssconvert");
  std::string files;
  for (const char* stem : {"invoice_xls", "ledger_xls", "invoice_wk1", "ledger_wk1"}) {
    const std::string ext = std::string(stem).substr(std::string(stem).size() - 3);
    const std::string out = (Dir->Path() / (std::string(stem) + ".csv")).string();
    std::string output;
    EXPECT_EQ(RunCommand("timeout 120 '" + ssconvert + "' -T Gnumeric_stf:stf_assistant -O 'format=raw' '" +
                             File(std::string(stem) + "." + ext) + "' '" + out + "' 2>&1",
                         &output),
              0)
        << output;
    files += " '" + out + "'";
  }
  const auto read = ReadBack("csv", files);
  for (const char* f : {"xls", "wk1"}) {
    ExpectInvoice(Sheet(read, std::string("invoice_") + f), TShown::Serials, std::string("ssconvert, ") + f);
    ExpectLedger(Sheet(read, std::string("ledger_") + f), TShown::Serials, std::string("ssconvert, ") + f);
  }
}

}  // namespace
}  // namespace velto
