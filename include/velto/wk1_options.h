// Options of the Lotus writer: which texts become numbers and dates, and how runs are placed in columns.
#pragma once

#include <velto/sheet_options.h>

namespace velto {

class TWK1FilterOptions : public TSheetOptions {
 public:
  TWK1FilterOptions();
};

// The options every job of the Lotus writer reads.
TWK1FilterOptions& WK1FilterOptions();

}  // namespace velto
