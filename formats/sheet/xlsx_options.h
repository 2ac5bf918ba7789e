// Options of the Excel workbook writer: which texts become numbers and dates, and how runs are
// placed in columns.
#pragma once

#include "formats/sheet/sheet_options.h"

namespace velto {

class TXLSXFilterOptions : public TSheetOptions {
 public:
  TXLSXFilterOptions();
};

// The options every job of the Excel workbook writer reads.
TXLSXFilterOptions& XLSXFilterOptions();

}  // namespace velto
