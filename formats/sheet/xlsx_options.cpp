#include <velto/xlsx_options.h>

#include "formats/sheet/xlsx_filter.h"

namespace velto {

// A workbook is opened in a spreadsheet program to be worked with: its numbers are numbers and
// each report column is one sheet column, unlike the worksheet formats, which keep the engine's
// own text cells in line order.
TXLSXFilterOptions::TXLSXFilterOptions() : TSheetOptions(FilterClassOf<TXLSXFilter>()) {
  Numbers = TNumberStyle::Point;
  Columns = TColumnPlacement::Position;
}

TXLSXFilterOptions& XLSXFilterOptions() { return ModuleOptions<TXLSXFilterOptions>(); }

}  // namespace velto
