#include "formats/sheet/wq1_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

void TWQ1Filter::StartJob() {
  TVeltoFilter::StartJob();
  Write(WQ1BOFRecord());
}

void TWQ1Filter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  // The line's records go out in one write; those before a cell that cannot be written still go
  // out before the error.
  Record.clear();
  try {
    for (std::size_t i = 0; i < Band.size(); ++i) {
      const TReportItem& item = *Band[i];
      if (item.ItemType != riText) continue;
      const auto col = static_cast<std::int32_t>(i);
      CheckCell(WQ1Limits, FileName, BandCount, col);
      AppendWQ1LabelRecord(Record, col, BandCount, CellTextView(item.Text, WQ1MaxTextLength, Cell));
    }
  } catch (...) {
    Write(Record);
    throw;
  }
  Write(Record);
}

void TWQ1Filter::FinishJob() {
  Write(LotusEOFRecord());
  TVeltoFilter::FinishJob();
}

}  // namespace velto
