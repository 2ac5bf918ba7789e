/*
 * Gives callers the options object, which is constructed with the filter class of TWQ1Filter.
 */
#include <velto/wq1_options.h>

#include "formats/sheet/wq1_filter.h"

namespace velto {

TWQ1FilterOptions::TWQ1FilterOptions() : TSheetOptions(FilterClassOf<TWQ1Filter>()) {}

TWQ1FilterOptions& WQ1FilterOptions() { return ModuleOptions<TWQ1FilterOptions>(); }

}  // namespace velto
