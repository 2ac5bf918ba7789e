/*
 * Ties the Excel writer's options to the TXLSFilter class and fetches their module-held object.
 */
#include <velto/xls_options.h>

#include "formats/sheet/xls_filter.h"

namespace velto {

TXLSFilterOptions::TXLSFilterOptions() : TSheetOptions(FilterClassOf<TXLSFilter>()) {}

TXLSFilterOptions& XLSFilterOptions() { return ModuleOptions<TXLSFilterOptions>(); }

}  // namespace velto
