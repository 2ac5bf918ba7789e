#include "formats/sheet/wk1_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

void TWK1Filter::StartJob() {
  TVeltoFilter::StartJob();
  Write(WK1BOFRecord());
}

void TWK1Filter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  // The line's records go out in one write; those before a cell that cannot be written still go
  // out before the error.
  Record.clear();
  try {
    for (std::size_t i = 0; i < Band.size(); ++i) {
      const TReportItem& item = *Band[i];
      if (item.ItemType != riText) continue;
      const auto col = static_cast<std::int32_t>(i);
      CheckCell(WK1Limits, FileName, BandCount, col);
      AppendWK1LabelRecord(Record, col, BandCount, CellTextView(item.Text, WK1MaxTextLength, Cell));
    }
  } catch (...) {
    Write(Record);
    throw;
  }
  Write(Record);
}

void TWK1Filter::FinishJob() {
  Write(LotusEOFRecord());
  TVeltoFilter::FinishJob();
}

}  // namespace velto
