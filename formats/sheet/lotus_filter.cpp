/*
 * Turns report lines into worksheet records, gathered in Record and written after each step. Text
 * runs become labels directly or, when numbers or placed columns are wanted, pass through
 * SheetCells, which may hold lines back and hands each cell to WriteCell once its column is
 * settled. Losses are counted on the way and reported as warnings when the job ends.
 */
#include "formats/sheet/lotus_filter.h"

#include <algorithm>

#include "formats/sheet/lotus_records.h"

namespace velto {

void TLotusFilter::StartJob() {
  TVeltoFilter::StartJob();
  LostCharacters = 0;
  CutTexts = 0;
  LeftOut = {};
  const TSheetOptions& options = OptionsAs<TSheetOptions>();
  WidthsDue = options.Columns == TColumnPlacement::Position;
  CharWidth = WidthsDue ? SheetDigitWidth(*this) : 0;
  // With the options off every run is a label in the order of its line, written straight from the
  // line: the cells' placement would give the same cells at a tenth more of the writer's time.
  SheetCells.reset();
  if (options.Numbers != TNumberStyle::None || options.Columns != TColumnPlacement::Order)
    SheetCells = std::make_unique<TSheetCells>(options.Numbers, options.Columns,
                                               [this](const TSheetCell& Cell) { WriteCell(Cell); });
  Write(Variant.BOFRecord());
}

// WriteCell appends to Record, so SheetCells may emit only inside a Step: anything appended
// outside one is lost at the next clear.
template <class F>
void TLotusFilter::WriteRecords(F Step) {
  Record.clear();
  try {
    Step();
  } catch (...) {
    Write(Record);
    throw;
  }
  Write(Record);
}

void TLotusFilter::StartPage() {
  TVeltoFilter::StartPage();
  LeftOut.AddAll(PageDrawings());
}

void TLotusFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  LeftOut.AddAll(Band);  // its links
  if (SheetCells) {
    WriteRecords([&] { SheetCells->AddLine(Band, BandCount); });
    return;
  }
  WriteRecords([&] {
    std::int32_t col = 0;
    for (const TReportItem* item : Band) {
      if (item->ItemType != riText) continue;
      // Checked before the append, so a cell past the limits leaves only whole records for
      // WriteRecords to write out.
      CheckCell(Variant.Limits, FileName, BandCount, col);
      if (!item->Unicode.empty())
        LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(item->Unicode));
      Variant.AppendLabelRecord(Record, col, BandCount,
                                CellTextView(item->Text, Variant.MaxTextLength, Cell, CutTexts));
      ++col;
    }
  });
}

void TLotusFilter::WriteCell(const TSheetCell& C) {
  // Placed cells arrive only after the columns are found, so the widths are complete at the first
  // cell; a job without cells writes none.
  if (WidthsDue) {
    WidthsDue = false;
    const std::vector<std::int32_t>& widths = SheetCells->ColumnWidths();
    // With LastColumn 255, 300 widths give 256 records, for columns 0 to 255.
    const auto n =
        std::min<std::size_t>(widths.size(), static_cast<std::size_t>(Variant.Limits.LastColumn) + 1);
    for (std::size_t c = 0; c < n; ++c)
      Record += LotusColumnWidthRecord(static_cast<std::int32_t>(c), LotusColumnWidth(widths[c], CharWidth));
  }
  CheckCell(Variant.Limits, FileName, C.Row, C.Col);
  if (!C.Unicode.empty()) LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(C.Unicode));
  // A date takes the number branch too: 1900-03-01 is stored as 61, and its format byte makes it a
  // date.
  if (C.Value.Kind == TCellKind::Text)
    Variant.AppendLabelRecord(Record, C.Col, C.Row,
                              CellTextView(C.Text, Variant.MaxTextLength, Cell, CutTexts));
  else
    AppendLotusNumberRecord(Record, LotusFormatByte(C.Value), C.Col, C.Row, C.Value.Value);
}

void TLotusFilter::FinishJob() {
  // Held cells must precede EOF, and WriteCell still reads the widths from SheetCells here, so the
  // reset comes after.
  if (SheetCells) WriteRecords([&] { SheetCells->Finish(); });
  SheetCells.reset();
  Write(LotusEOFRecord());
  if (LostCharacters > 0) Warn(LostCharactersWarning(Variant.Limits.FormatName, LostCharacters));
  if (CutTexts > 0) Warn(CutTextsWarning(Variant.Limits.FormatName, CutTexts, Variant.MaxTextLength));
  if (!LeftOut.Empty()) Warn(LeftOut.Warning(Variant.Limits.FormatName, SheetHoldsCellsOnly));
  TVeltoFilter::FinishJob();
}

}  // namespace velto
