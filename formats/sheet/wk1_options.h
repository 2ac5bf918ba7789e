// Options of the Lotus writer: none beyond Visible.
#pragma once

#include "registry/filter_options.h"

namespace velto {

class TWK1FilterOptions : public TVeltoFilterOptions {
 public:
  // Registers or withdraws TWK1Filter.
  void SetVisible(bool Value) override;
};

}  // namespace velto
