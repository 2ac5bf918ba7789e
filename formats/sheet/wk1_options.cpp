/*
 * Gives callers the options object, which is constructed with the filter class of TWK1Filter.
 */
#include <velto/wk1_options.h>

#include "formats/sheet/wk1_filter.h"

namespace velto {

TWK1FilterOptions::TWK1FilterOptions() : TSheetOptions(FilterClassOf<TWK1Filter>()) {}

TWK1FilterOptions& WK1FilterOptions() { return ModuleOptions<TWK1FilterOptions>(); }

}  // namespace velto
