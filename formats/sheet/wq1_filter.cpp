/*
 * Binds the WQ1 cell limits, text length, start record and label function into one variant and
 * hands it to TLotusFilter, whose constructor receives them all.
 */
#include "formats/sheet/wq1_filter.h"

#include "formats/sheet/lotus_records.h"
#include <velto/wq1_options.h>

namespace velto {

namespace {
const TLotusVariant WQ1Variant{.Limits = WQ1Limits,
                               .MaxTextLength = WQ1MaxTextLength,
                               .BOFRecord = &WQ1BOFRecord,
                               .AppendLabelRecord = &AppendWQ1LabelRecord};
}  // namespace

TWQ1Filter::TWQ1Filter(std::string FileName) : TLotusFilter(std::move(FileName), Format, WQ1Variant) {}

}  // namespace velto
