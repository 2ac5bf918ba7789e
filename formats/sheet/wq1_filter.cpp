#include "formats/sheet/wq1_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

void TWQ1Filter::StartJob() {
  TVeltoFilter::StartJob();
  Write(WQ1BOFRecord());
}

void TWQ1Filter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    if (item.ItemType != riText) continue;
    const auto col = static_cast<std::int32_t>(i);
    CheckCell(WQ1Limits, FileName, BandCount, col);
    Record.clear();
    AppendWQ1LabelRecord(Record, col, BandCount, CellTextView(item.Text, WQ1MaxTextLength, Cell));
    Write(Record);
  }
}

void TWQ1Filter::FinishJob() {
  Write(LotusEOFRecord());
  TVeltoFilter::FinishJob();
}

}  // namespace velto
