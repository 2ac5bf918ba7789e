#include "formats/sheet/wk1_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

void TWK1Filter::StartJob() {
  TVeltoFilter::StartJob();
  Write(WK1BOFRecord());
}

void TWK1Filter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    if (item.ItemType != riText) continue;
    const auto col = static_cast<std::int32_t>(i);
    CheckCell(WK1Limits, FileName, BandCount, col);
    Record.clear();
    AppendWK1LabelRecord(Record, col, BandCount, CellTextView(item.Text, WK1MaxTextLength, Cell));
    Write(Record);
  }
}

void TWK1Filter::FinishJob() {
  Write(LotusEOFRecord());
  TVeltoFilter::FinishJob();
}

}  // namespace velto
