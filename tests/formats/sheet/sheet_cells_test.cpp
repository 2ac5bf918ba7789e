#include "formats/sheet/sheet_cells.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/velto_filter.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"

namespace velto {
namespace {

// A cell as it was handed over, with copies of what it referred to.
struct TGot {
  std::int32_t Row, Col;
  std::string Text;  // UTF-8
  TCellKind Kind;
  double Value;
  std::string Format;  // UTF-8, for numbers
  std::string FontName;
  TAlignment Alignment;
  TColor Background;
  std::int32_t Width;
};

class TCollector {
 public:
  std::vector<TGot> Got;
  TSheetCells::TEmit Emit() {
    return [this](const TSheetCell& c) {
      Got.push_back({c.Row, c.Col, c.Unicode.empty() ? Cp1252ToUtf8(c.Text) : c.Unicode, c.Value.Kind,
                     c.Value.Value,
                     c.Value.Kind == TCellKind::Number ? Cp1252ToUtf8(NumberFormatOf(c.Value.Look)) : "",
                     c.Font.Name, c.Alignment, c.Background, c.Width});
    };
  }
  // The texts row by row, "" where a row has no cell; and every cell handed over once, rows in
  // order and, within a row, columns in order.
  std::vector<std::vector<std::string>> Grid() const {
    std::vector<std::vector<std::string>> grid;
    for (std::size_t i = 0; i < Got.size(); ++i) {
      const TGot& g = Got[i];
      if (i > 0) {
        const TGot& p = Got[i - 1];
        EXPECT_TRUE(p.Row < g.Row || (p.Row == g.Row && p.Col < g.Col))
            << "(" << g.Row << "," << g.Col << ") after (" << p.Row << "," << p.Col << ")";
      }
      if (grid.size() <= static_cast<std::size_t>(g.Row)) grid.resize(static_cast<std::size_t>(g.Row) + 1);
      auto& row = grid[static_cast<std::size_t>(g.Row)];
      if (row.size() <= static_cast<std::size_t>(g.Col)) row.resize(static_cast<std::size_t>(g.Col) + 1);
      row[static_cast<std::size_t>(g.Col)] = g.Text;
    }
    return grid;
  }
  // The cell at Row, Col; an empty text cell, and a failure, when there is none.
  const TGot* At(std::int32_t Row, std::int32_t Col) const {
    for (const TGot& g : Got)
      if (g.Row == Row && g.Col == Col) return &g;
    ADD_FAILURE() << "no cell at (" << Row << "," << Col << ")";
    static const TGot none{Row, Col, "", TCellKind::Text, 0, "", "", taLeftJustify, clWhite, 0};
    return &none;
  }
};

// A writer of nothing that hands each line of a job to TSheetCells, as the worksheet writers do.
class TCellsFilter : public TVeltoFilter {
 public:
  TCellsFilter(std::string File, TNumberStyle Numbers, TColumnPlacement Columns,
               std::size_t Limit = TSheetCells::DefaultHoldLimit)
      : TVeltoFilter(std::move(File)), Cells(Numbers, Columns, Out.Emit(), Limit) {}
  TCollector Out;
  TSheetCells Cells;
  std::vector<std::vector<std::string>> Bands;  // today's numbering: each line's texts in band order

 protected:
  void ProcessBand(TReportBand& Band) override {
    TVeltoFilter::ProcessBand(Band);
    Bands.emplace_back();
    for (const TReportItem* item : Band) Bands.back().push_back(Cp1252ToUtf8(item->Text));
    Cells.AddLine(Band, BandCount);
  }
  void FinishJob() override {
    Cells.Finish();
    TVeltoFilter::FinishJob();
  }
};

std::unique_ptr<TCellsFilter> RunInvoice(const test::TTempDir& Dir, TNumberStyle Numbers,
                                         TColumnPlacement Columns,
                                         std::size_t Limit = TSheetCells::DefaultHoldLimit) {
  auto filter = std::make_unique<TCellsFilter>(Dir.File("invoice.out"), Numbers, Columns, Limit);
  test::RunJob(*filter, test::InvoiceReport());
  return filter;
}

using TGrid = std::vector<std::vector<std::string>>;

// The invoice's sheet by position: five columns (Date, Description, Qty, Unit price, Amount).
const TGrid InvoiceGrid = {
    {"Invoice 2026-1042"},
    {"", "", "", "", "2026-12-22"},  // right-aligned near the Amount column
    {"Date", "Description", "Qty", "Unit price", "Amount"},
    {"2026-12-01", "Copy paper A4, 80 g", "12", "€ 24.50", "€ 294.00"},
    {"2026-12-03", "Toner cartridges", "1,250", "€ 0.89", "€ 1,112.50"},
    {"2026-12-07", "Desk lamps", "3", "€ 49.90", "€ 149.70"},
    {"2026-12-09", "Returned chairs", "2", "€ 85.00", "(€ 170.00)"},
    {"2026-12-15", "Loyalty discount", "1", "-5%", "€ -69.31"},
    {"", "Subtotal", "", "", "€ 1,316.89"},
    {"", "VAT 20 %", "", "", "€ 263.38"},
    {"", "Total due", "", "", "€ 1,580.27"},
    // Between Description and Qty, nearer Qty's right edge; between Qty and Unit price, nearer
    // Unit price's.
    {"", "", "Order ACC-1042, ref. 007", "1.2.3"},
};

TEST(SheetCells, InvoiceByPositionKeepsEachReportColumn) {
  test::TTempDir dir;
  const auto filter = RunInvoice(dir, TNumberStyle::Point, TColumnPlacement::Position);
  const TCollector& out = filter->Out;
  EXPECT_EQ(out.Grid(), InvoiceGrid);
  ASSERT_TRUE(filter->Cells.ColumnsKnown());

  // The amounts are numbers as the report wrote them, the dates dates, the look-alikes texts.
  const std::vector<double> amounts = test::InvoiceAmounts();
  double sum = 0;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const TGot* cell = out.At(3 + static_cast<std::int32_t>(i), 4);
    EXPECT_EQ(cell->Kind, TCellKind::Number) << cell->Text;
    EXPECT_EQ(cell->Value, amounts[i]) << cell->Text;
    sum += cell->Value;
  }
  EXPECT_NEAR(sum, 1316.89, 1e-9);
  EXPECT_EQ(out.At(10, 4)->Value, test::InvoiceTotal());
  EXPECT_EQ(out.At(3, 4)->Format, "\"€ \"0.00");
  EXPECT_EQ(out.At(4, 4)->Format, "\"€ \"#,##0.00");
  EXPECT_EQ(out.At(6, 4)->Format, "\"€ \"0.00;(\"€ \"0.00)");
  EXPECT_EQ(out.At(7, 3)->Format, "0%");
  EXPECT_EQ(out.At(7, 3)->Value, -0.05);
  EXPECT_EQ(out.At(4, 2)->Value, 1250);
  EXPECT_EQ(out.At(1, 4)->Kind, TCellKind::Date);
  EXPECT_EQ(out.At(3, 0)->Kind, TCellKind::Date);
  EXPECT_EQ(out.At(3, 0)->Value, 46357);
  for (auto [row, col] : {std::pair{0, 0}, {2, 4}, {9, 1}, {11, 2}, {11, 3}})
    EXPECT_EQ(out.At(row, col)->Kind, TCellKind::Text) << out.At(row, col)->Text;

  // What a cell carries besides its value comes from its run.
  const TGot* heading = out.At(2, 4);
  EXPECT_EQ(heading->Alignment, taRightJustify);
  EXPECT_EQ(heading->FontName, "Arial");
  EXPECT_NE(heading->Background, clWhite);
  EXPECT_EQ(out.At(0, 0)->FontName, "Times New Roman");

  // Each column as wide as the widest text of its own runs: the runs that stand alone and took the
  // nearest column (the invoice's date, the two texts between columns) spill over their
  // neighbours instead; so does the title, which starts where the dates do, past the 30 mm from
  // the dates' start to the descriptions'.
  const std::vector<std::string> lone = {"Invoice 2026-1042", "2026-12-22", "Order ACC-1042, ref. 007", "1.2.3"};
  const std::vector<std::int32_t>& widths = filter->Cells.ColumnWidths();
  ASSERT_EQ(widths.size(), 5u);
  for (std::int32_t col = 0; col < 5; ++col) {
    std::int32_t widest = 0;
    for (const TGot& g : out.Got)
      if (g.Col == col && std::find(lone.begin(), lone.end(), g.Text) == lone.end()) widest = std::max(widest, g.Width);
    EXPECT_EQ(widths[static_cast<std::size_t>(col)], col == 0 ? 30000 : widest) << col;
    EXPECT_GT(widest, 0);
  }
}

TEST(SheetCells, InvoiceInOrderKeepsTodaysNumbering) {
  test::TTempDir dir;
  const auto filter = RunInvoice(dir, TNumberStyle::None, TColumnPlacement::Order);
  EXPECT_EQ(filter->Out.Grid(), filter->Bands);
  EXPECT_TRUE(filter->Cells.ColumnsKnown());
  for (const TGot& g : filter->Out.Got) EXPECT_EQ(g.Kind, TCellKind::Text) << g.Text;
  // Widths by index among all runs so far.
  std::vector<std::int32_t> widest;
  for (const TGot& g : filter->Out.Got) {
    if (widest.size() <= static_cast<std::size_t>(g.Col)) widest.resize(static_cast<std::size_t>(g.Col) + 1);
    widest[static_cast<std::size_t>(g.Col)] = std::max(widest[static_cast<std::size_t>(g.Col)], g.Width);
  }
  EXPECT_EQ(filter->Cells.ColumnWidths(), widest);
  // With numbers on, the same places, the values read.
  const auto numbers = RunInvoice(dir, TNumberStyle::Point, TColumnPlacement::Order);
  EXPECT_EQ(numbers->Out.Grid(), filter->Bands);
  EXPECT_EQ(numbers->Out.At(8, 1)->Kind, TCellKind::Number);  // "Subtotal" "€ 1,316.89"
  EXPECT_EQ(numbers->Out.At(8, 1)->Value, 1316.89);
}

TEST(SheetCells, LinesAfterTheHoldLimitTakeTheColumnsFound) {
  // The title, the date, the headings and the first item line (12 runs) find the five columns;
  // the rest are placed as they come, in the same columns.
  test::TTempDir dir;
  const auto all = RunInvoice(dir, TNumberStyle::Point, TColumnPlacement::Position);
  const auto held = RunInvoice(dir, TNumberStyle::Point, TColumnPlacement::Position, 12);
  EXPECT_EQ(held->Out.Grid(), InvoiceGrid);
  ASSERT_EQ(held->Cells.ColumnWidths().size(), 5u);
  // The widths come from the held lines only: Qty's widest texts come later.
  EXPECT_LT(held->Cells.ColumnWidths()[2], all->Cells.ColumnWidths()[2]);
  EXPECT_EQ(held->Cells.ColumnWidths()[0], all->Cells.ColumnWidths()[0]);
}

// A run built for a line: its alignment point, width and font as the capture would give them.
TReportItem Item(std::string Text, TAlignment Alignment, std::int32_t Point, std::int32_t Width,
                 const TFont* Font) {
  TReportItem item;
  item.Text = std::move(Text);
  item.Alignment = Alignment;
  item.Width = Width;
  item.TextWidth = Width;
  item.TextLeft = Alignment == taRightJustify ? Point - Width
                  : Alignment == taCenter     ? Point - Width / 2
                                              : Point;
  item.Left = Alignment == taRightJustify ? Point + 2000 : Alignment == taCenter ? Point : Point;
  item.Font = Font;
  return item;
}

// Feeds lines of runs (each line's items in band order) and collects the cells.
struct TLines {
  TFont Font;
  std::vector<std::vector<TReportItem>> Lines;
  void Add(std::vector<std::tuple<const char*, TAlignment, std::int32_t, std::int32_t>> Runs) {
    Lines.emplace_back();
    for (auto& [text, a, point, width] : Runs) Lines.back().push_back(Item(text, a, point, width, &Font));
  }
  void Run(TSheetCells& Cells) {
    for (std::size_t i = 0; i < Lines.size(); ++i) {
      TReportBand band;
      for (TReportItem& item : Lines[i]) band.push_back(&item);
      Cells.AddLine(band, static_cast<std::int32_t>(i));
    }
  }
};

constexpr auto L = taLeftJustify;
constexpr auto R = taRightJustify;
constexpr auto Ctr = taCenter;

TEST(SheetCells, RightAlignedAndCentredColumnsByTheirPoints) {
  TLines lines;
  // A left column at 20 mm, a centred one about 80 mm, a right-aligned one ending at 150 mm:
  // texts of different widths, the headings placed by hand up to 1.5 mm off.
  lines.Add({{"Name", L, 21500, 9000}, {"Code", Ctr, 81000, 8000}, {"Total", R, 148500, 9000}});
  lines.Add({{"Anne", L, 20000, 9000}, {"A", Ctr, 80000, 2000}, {"1.00", R, 150000, 7000}});
  lines.Add(
      {{"Bartholomew", L, 20000, 25000}, {"ABCDEF", Ctr, 80001, 14000}, {"1,234.00", R, 150000, 16000}});
  // A wide centred text whose left edge is left of the centred column's, and a right-aligned
  // text starting left of the centred column: both by their points.
  lines.Add({{"Cy", L, 20000, 5000},
             {"WIDE CENTRED TEXT", Ctr, 80000, 40000},
             {"1,234,567,890.00", R, 150000, 60000}});
  // Only the last column, and only the first.
  lines.Add({{"99.00", R, 150000, 9000}});
  lines.Add({{"Note", L, 20000, 9000}});
  // The headings again, as on a next page: placed alike, they are two lines at those points.
  lines.Add({{"Name", L, 21500, 9000}, {"Code", Ctr, 81000, 8000}, {"Total", R, 148500, 9000}});
  TCollector out;
  TSheetCells cells(TNumberStyle::Point, TColumnPlacement::Position, out.Emit());
  lines.Run(cells);
  EXPECT_FALSE(cells.ColumnsKnown());
  EXPECT_TRUE(out.Got.empty());
  cells.Finish();
  EXPECT_TRUE(cells.ColumnsKnown());
  const TGrid expected = {
      {"Name", "Code", "Total"},
      {"Anne", "A", "1.00"},
      {"Bartholomew", "ABCDEF", "1,234.00"},
      {"Cy", "WIDE CENTRED TEXT", "1,234,567,890.00"},
      {"", "", "99.00"},
      {"Note"},
      {"Name", "Code", "Total"},
  };
  EXPECT_EQ(out.Grid(), expected);
  // The centred column is no wider than from its widest text's start (60 mm) to where the right
  // column's widest text starts (90 mm): the two overlap in the report.
  EXPECT_EQ(cells.ColumnWidths(), (std::vector<std::int32_t>{25000, 30000, 60000}));
  EXPECT_EQ(out.At(4, 2)->Kind, TCellKind::Number);
}

TEST(SheetCells, RunsAtTheEndsOfThePositionRangeKeepTheirColumns) {
  // Points at the far ends of the 32-bit micrometre range: the end of a run at the right end, and
  // the distance between the columns at either end, leave the range unless they are kept in it.
  constexpr std::int32_t far = 2147479300;
  TLines lines;
  lines.Add({{"left", L, -far, 9000}, {"right", R, -far + 20000, 9000}, {"end", L, far - 100, 9000}});
  lines.Add({{"a", L, -far, 2000}, {"b", R, -far + 20000, 2000}, {"c", L, far - 100, 2000}});
  TCollector out;
  TSheetCells cells(TNumberStyle::Point, TColumnPlacement::Position, out.Emit());
  lines.Run(cells);
  cells.Finish();
  const TGrid expected = {{"left", "right", "end"}, {"a", "b", "c"}};
  EXPECT_EQ(out.Grid(), expected);
  for (std::int32_t width : cells.ColumnWidths()) EXPECT_GT(width, 0);
}

TEST(SheetCells, RunsBetweenColumnsAndTwoRunsAtOnePlace) {
  TLines lines;
  lines.Add({{"a", L, 20000, 5000}, {"b", L, 60000, 5000}, {"c", R, 120000, 5000}});
  lines.Add({{"a", L, 20000, 5000}, {"b", L, 60000, 5000}, {"c", R, 120000, 5000}});
  // Runs standing alone at their places are no columns. Between the first two columns, nearer the second;
  // exactly midway (the left one).
  lines.Add({{"near b", L, 45000, 5000}});
  lines.Add({{"midway", L, 40000, 5000}});
  // Between b and c by its point, though its text starts left of b's.
  lines.Add({{"wide", R, 95000, 50000}});
  // Two runs of one line at b's place: the second moves to the next free column on its side.
  lines.Add({{"b1", L, 60000, 5000}, {"b2", L, 61000, 5000}});
  // A left-aligned run just past c's right edge: c is its nearest column, but c's own run holds
  // it, and no column is right of it.
  lines.Add({{"c", R, 120000, 5000}, {"past c", L, 121000, 5000}});
  // More runs than columns: the rest after the known columns, in their order.
  lines.Add({{"1", L, 20000, 5000}, {"2", L, 22000, 5000}, {"3", L, 24000, 5000}, {"4", L, 26000, 5000}});
  TCollector out;
  TSheetCells cells(TNumberStyle::Point, TColumnPlacement::Position, out.Emit());
  lines.Run(cells);
  cells.Finish();
  const TGrid expected = {
      {"a", "b", "c"},  {"a", "b", "c"},  {"", "near b"},          {"midway"},
      {"", "", "wide"}, {"", "b1", "b2"}, {"", "", "c", "past c"}, {"1", "2", "3", "4"},
  };
  EXPECT_EQ(out.Grid(), expected);
}

TEST(SheetCells, ColumnsApartByMoreThanTheToleranceStayTwo) {
  TLines lines;
  for (int i = 0; i < 2; ++i)
    lines.Add({{"x", L, 20000, 2000}, {"y", L, 23000, 2000}, {"z", R, 40000, 2000}});
  // Within 2 mm of a column's mean, on the same side or the other.
  lines.Add({{"x", L, 18000, 2000}, {"y", L, 24900, 2000}, {"z", R, 41900, 2000}});
  TCollector out;
  TSheetCells cells(TNumberStyle::Point, TColumnPlacement::Position, out.Emit());
  lines.Run(cells);
  cells.Finish();
  EXPECT_EQ(out.Grid(), (TGrid{{"x", "y", "z"}, {"x", "y", "z"}, {"x", "y", "z"}}));
  EXPECT_EQ(cells.ColumnWidths().size(), 3u);
}

TEST(SheetCells, LinesAfterTheLimitUseTheFixedColumns) {
  TLines lines;
  lines.Add({{"a", L, 20000, 5000}, {"b", Ctr, 60000, 5000}, {"c", R, 120000, 5000}});
  lines.Add({{"a", L, 20000, 5000}, {"b", Ctr, 60000, 5000}, {"c", R, 120000, 5000}});
  // Later: a new place (a column, had it been held) goes to the nearest; a wider text does not
  // change the widths; a run of another alignment at a column's point takes that column.
  lines.Add({{"new", L, 90000, 5000}, {"a much wider text", L, 20000, 80000}});
  lines.Add({{"new", L, 90000, 5000}, {"c", L, 120000, 5000}});
  lines.Add({{"left at b", L, 60500, 5000}, {"c", R, 120000, 5000}});
  TCollector out;
  TSheetCells cells(TNumberStyle::None, TColumnPlacement::Position, out.Emit(), 6);
  lines.Run(cells);
  EXPECT_TRUE(cells.ColumnsKnown());
  const std::size_t before = out.Got.size();
  cells.Finish();
  EXPECT_EQ(out.Got.size(), before);  // nothing was still held
  const TGrid expected = {
      {"a", "b", "c"},  {"a", "b", "c"},        {"a much wider text", "new"},
      {"", "new", "c"}, {"", "left at b", "c"},
  };
  EXPECT_EQ(out.Grid(), expected);
  EXPECT_EQ(cells.ColumnWidths(), (std::vector<std::int32_t>{5000, 5000, 5000}));
}

TEST(SheetCells, HeldRunsKeepCopiesOfTheirFontsAndTexts) {
  TLines lines;
  lines.Add({{"12.50", R, 50000, 5000}});
  lines.Add({{"7", R, 50000, 5000}});
  TCollector out;
  TSheetCells cells(TNumberStyle::Comma, TColumnPlacement::Position, out.Emit());
  lines.Font = test::MakeFont("Courier New", 12, {TFontStyle::fsBold});
  lines.Run(cells);
  // The page's runs and fonts are gone before the columns are found.
  lines.Font.Name = "Gone";
  for (auto& line : lines.Lines)
    for (TReportItem& item : line) item.Text = "gone";
  lines.Lines.clear();
  cells.Finish();
  ASSERT_EQ(out.Got.size(), 2u);
  EXPECT_EQ(out.Got[0].FontName, "Courier New");
  EXPECT_EQ(out.Got[0].Text, "12.50");
  EXPECT_EQ(out.Got[0].Kind, TCellKind::Text);  // a decimal point is no number with Comma style
  EXPECT_EQ(out.Got[1].Kind, TCellKind::Number);
}

// The drawings of a page meet the cells by the columns' places: they are known, with each
// column's stretch of the page, before the first held cell is handed over; and a held run keeps
// a copy of its link.
TEST(SheetCells, ColumnsFoundGiveTheirPlacesFirstAndHeldRunsKeepTheirLinks) {
  TLines lines;
  lines.Add({{"Item", L, 10000, 8000}, {"Amount", R, 60000, 12000}});
  lines.Add({{"Paper", L, 10000, 10000}, {"58.20", R, 60000, 9000}});
  TLink link = TLink::Web("https://example.com/a");
  lines.Lines[1][0].Link = &link;
  TCollector out;
  TSheetCells cells(TNumberStyle::None, TColumnPlacement::Position, out.Emit());
  std::size_t handedOverBefore = 99;
  std::vector<TSheetCells::TSpan> spans;
  std::vector<std::int32_t> asked;
  std::vector<std::string> links;  // each cell's web address when handed over, "-" for none
  cells.OnColumnsFound([&] {
    handedOverBefore = out.Got.size();
    spans = cells.ColumnSpans();
    asked = {cells.ColumnAt(10500, L), cells.ColumnAt(30000, L), cells.ColumnAt(45000, R)};
  });
  TSheetCells::TEmit emit = out.Emit();
  TSheetCells linked(TNumberStyle::None, TColumnPlacement::Position,
                     [&](const TSheetCell& C) { links.push_back(C.Link ? C.Link->WebAddress() : "-"); });
  lines.Run(cells);
  lines.Run(linked);
  link = TLink::Web("https://example.com/gone");  // the page's link changes before the columns are found
  lines.Lines.clear();
  EXPECT_TRUE(cells.ColumnSpans().empty());
  cells.Finish();
  linked.Finish();
  EXPECT_EQ(handedOverBefore, 0u);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].Left, 10000);
  EXPECT_EQ(spans[0].Right, 20000);
  EXPECT_EQ(spans[1].Left, 48000);
  EXPECT_EQ(spans[1].Right, 60000);
  EXPECT_EQ(asked, (std::vector<std::int32_t>{0, 0, 1}));
  EXPECT_EQ(links, (std::vector<std::string>{"-", "-", "https://example.com/a", "-"}));
  // With Order the columns have no place on the page.
  TSheetCells inOrder(TNumberStyle::None, TColumnPlacement::Order, emit);
  EXPECT_TRUE(inOrder.ColumnSpans().empty());
}

TEST(SheetCells, RunsBeyondWindows1252AreTexts) {
  TFont font;
  TReportItem number = Item("?5", L, 20000, 5000, &font);
  number.Unicode = "\u20B95";  // the rupee sign: its "?" is not the text
  TReportItem plain = Item("5", L, 40000, 5000, &font);
  TReportItem image = Item("", L, 30000, 0, &font);
  image.ItemType = riImage;
  for (auto placement : {TColumnPlacement::Order, TColumnPlacement::Position}) {
    TCollector out;
    TSheetCells cells(TNumberStyle::Point, placement, out.Emit());
    cells.AddLine({&number, &image, &plain}, 0);
    cells.Finish();
    ASSERT_EQ(out.Got.size(), 2u);  // the image takes no cell
    EXPECT_EQ(out.Got[0].Text, "\u20B95");
    EXPECT_EQ(out.Got[0].Kind, TCellKind::Text);
    EXPECT_EQ(out.Got[1].Kind, TCellKind::Number);
    EXPECT_EQ(out.Got[1].Col, 1);
  }
}

}  // namespace
}  // namespace velto
