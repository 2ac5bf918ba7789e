// Options of the Quattro writer: none beyond Visible.
#pragma once

#include "registry/filter_options.h"

namespace velto {

class TWQ1FilterOptions : public TVeltoFilterOptions {};

}  // namespace velto
