/*
 * Binds the workbook writer's options to TXLSXFilter and hands them out by reference.
 */
#include <velto/xlsx_options.h>

#include "formats/sheet/xlsx_filter.h"

namespace velto {

TXLSXFilterOptions::TXLSXFilterOptions() : TSheetOptions(FilterClassOf<TXLSXFilter>()) {}

TXLSXFilterOptions& XLSXFilterOptions() { return ModuleOptions<TXLSXFilterOptions>(); }

}  // namespace velto
