// Options of the RTF writer: none beyond Visible.
#pragma once

#include <velto/filter_options.h>

namespace velto {

class TRTFFilterOptions : public TVeltoFilterOptions {
 public:
  TRTFFilterOptions();
};

// The options every job of the RTF writer reads.
TRTFFilterOptions& RTFFilterOptions();

}  // namespace velto
