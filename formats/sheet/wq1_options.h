// Options of the Quattro writer: none beyond Visible.
#pragma once

#include "registry/filter_options.h"

namespace velto {

class TWQ1FilterOptions : public TVeltoFilterOptions {
 public:
  // Registers or withdraws TWQ1Filter.
  void SetVisible(bool Value) override;
};

}  // namespace velto
