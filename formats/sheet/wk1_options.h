// Options of the Lotus writer: none beyond Visible.
#pragma once

#include "core/filter_options.h"

namespace velto {

class TWK1FilterOptions : public TVeltoFilterOptions {
 public:
  TWK1FilterOptions();
};

// The options every job of the Lotus writer reads.
TWK1FilterOptions& WK1FilterOptions();

}  // namespace velto
