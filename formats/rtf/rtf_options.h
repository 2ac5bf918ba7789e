// Options of the RTF writer: none beyond Visible.
#pragma once

#include "registry/filter_options.h"

namespace velto {

class TRTFFilterOptions : public TVeltoFilterOptions {
 public:
  // Registers or withdraws TRTFFilter.
  void SetVisible(bool Value) override;
};

}  // namespace velto
