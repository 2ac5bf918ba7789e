// Options of the Quattro writer: none beyond Visible.
#pragma once

#include "core/filter_options.h"

namespace velto {

class TWQ1FilterOptions : public TVeltoFilterOptions {
 public:
  TWQ1FilterOptions();
};

// The options every job of the Quattro writer reads.
TWQ1FilterOptions& WQ1FilterOptions();

}  // namespace velto
