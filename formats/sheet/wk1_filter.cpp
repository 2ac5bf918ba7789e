/*
 * Sets up the Lotus WK1 writer by handing the shared TLotusFilter this format's limits, text
 * length, record functions and access to its options.
 */
#include "formats/sheet/wk1_filter.h"

#include "formats/sheet/lotus_records.h"
#include <velto/wk1_options.h>

namespace velto {

namespace {
const TLotusFormat WK1Format{WK1Limits, WK1MaxTextLength, &WK1BOFRecord, &AppendWK1LabelRecord,
                             []() -> TSheetOptions& { return WK1FilterOptions(); }};
}  // namespace

TWK1Filter::TWK1Filter(std::string FileName) : TLotusFilter(std::move(FileName), Format, WK1Format) {}

}  // namespace velto
