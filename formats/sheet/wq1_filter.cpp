/*
 * Sets up the Quattro WQ1 writer by handing the shared TLotusFilter this format's limits, text
 * length, record functions and access to its options.
 */
#include "formats/sheet/wq1_filter.h"

#include "formats/sheet/lotus_records.h"
#include <velto/wq1_options.h>

namespace velto {

namespace {
const TLotusFormat WQ1Format{WQ1Limits, WQ1MaxTextLength, &WQ1BOFRecord, &AppendWQ1LabelRecord,
                             []() -> TSheetOptions& { return WQ1FilterOptions(); }};
}  // namespace

TWQ1Filter::TWQ1Filter(std::string FileName) : TLotusFilter(std::move(FileName), Format, WQ1Format) {}

}  // namespace velto
