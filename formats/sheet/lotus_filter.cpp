#include "formats/sheet/lotus_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

void TLotusFilter::StartJob() {
  TVeltoFilter::StartJob();
  LostCharacters = 0;
  Write(LotusFormat.BOFRecord());
}

void TLotusFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  // The line's records go out in one write; those before a cell that cannot be written still go
  // out before the error.
  Record.clear();
  try {
    for (std::size_t i = 0; i < Band.size(); ++i) {
      const TReportItem& item = *Band[i];
      if (item.ItemType != riText) continue;
      // The column is the item's place in its line, where the Excel writer counts text runs only:
      // the capture makes text runs alone, so both give the same columns, and each format keeps
      // the numbering its files have always had.
      const auto col = static_cast<std::int32_t>(i);
      CheckCell(LotusFormat.Limits, FileName, BandCount, col);
      if (!item.Unicode.empty()) LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(item.Unicode));
      LotusFormat.AppendLabelRecord(Record, col, BandCount, CellTextView(item.Text, LotusFormat.MaxTextLength, Cell));
    }
  } catch (...) {
    Write(Record);
    throw;
  }
  Write(Record);
}

void TLotusFilter::FinishJob() {
  Write(LotusEOFRecord());
  if (LostCharacters > 0) Warn(LostCharactersWarning(LotusFormat.Limits.FormatName, LostCharacters));
  TVeltoFilter::FinishJob();
}

}  // namespace velto
