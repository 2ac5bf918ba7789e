// Options of the Excel writer: which texts become numbers and dates, and how runs are placed in columns.
#pragma once

#include <velto/sheet_options.h>

namespace velto {

class TXLSFilterOptions : public TSheetOptions {
 public:
  TXLSFilterOptions();
};

// The options every job of the Excel writer reads.
TXLSFilterOptions& XLSFilterOptions();

}  // namespace velto
