// Options of the Quattro writer: which texts become numbers and dates, and how runs are placed in columns.
#pragma once

#include <velto/sheet_options.h>

namespace velto {

class TWQ1FilterOptions : public TSheetOptions {
 public:
  TWQ1FilterOptions();
};

// The options every job of the Quattro writer reads.
TWQ1FilterOptions& WQ1FilterOptions();

}  // namespace velto
