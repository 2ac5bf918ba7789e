#include "formats/sheet/wk1_filter.h"

#include "formats/sheet/lotus_records.h"

namespace velto {

namespace {
const TLotusFormat WK1Format{WK1Limits, WK1MaxTextLength, &WK1BOFRecord, &AppendWK1LabelRecord};
}  // namespace

TWK1Filter::TWK1Filter(const std::string& FileName) : TLotusFilter(FileName, WK1Format) {}

}  // namespace velto
