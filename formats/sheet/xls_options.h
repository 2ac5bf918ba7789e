// Options of the Excel writer: none beyond Visible.
#pragma once

#include "registry/filter_options.h"

namespace velto {

class TXLSFilterOptions : public TVeltoFilterOptions {
 public:
  // Registers or withdraws TXLSFilter.
  void SetVisible(bool Value) override;
};

}  // namespace velto
