// Options of the Excel writer: none beyond Visible.
#pragma once

#include "core/filter_options.h"

namespace velto {

class TXLSFilterOptions : public TVeltoFilterOptions {
 public:
  TXLSFilterOptions();
};

// The options every job of the Excel writer reads.
TXLSFilterOptions& XLSFilterOptions();

}  // namespace velto
