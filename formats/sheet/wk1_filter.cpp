/*
 * Binds the WK1 cell limits, text length, start record and label function into one variant and
 * hands it to TLotusFilter, whose constructor receives them all.
 */
#include "formats/sheet/wk1_filter.h"

#include "formats/sheet/lotus_records.h"
#include <velto/wk1_options.h>

namespace velto {

namespace {
const TLotusVariant WK1Variant{.Limits = WK1Limits,
                               .MaxTextLength = WK1MaxTextLength,
                               .BOFRecord = &WK1BOFRecord,
                               .AppendLabelRecord = &AppendWK1LabelRecord};
}  // namespace

TWK1Filter::TWK1Filter(std::string FileName) : TLotusFilter(std::move(FileName), Format, WK1Variant) {}

}  // namespace velto
