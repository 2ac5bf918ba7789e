#include "formats/sheet/wq1_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

namespace {
const TLotusFormat WQ1Format{WQ1Limits, WQ1MaxTextLength, &WQ1BOFRecord, &AppendWQ1LabelRecord};
}  // namespace

TWQ1Filter::TWQ1Filter(const std::string& FileName) : TLotusFilter(FileName, WQ1Format) {}

}  // namespace velto
