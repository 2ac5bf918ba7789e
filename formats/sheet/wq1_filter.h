// The Quattro (WQ1) writer: see TLotusFilter. A row past 32767 or a column past 255 stops the export.
#pragma once

#include <string>
#include <string_view>

#include "formats/sheet/lotus_filter.h"
#include <velto/format_descriptor.h>
#include <velto/wq1_options.h>

namespace velto {

class TWQ1Filter : public TLotusFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "wq1",
      .FilterName = "Quattro File",
      .Description = "Quattro File",
      .Extension = "WQ1",
      .Options = SheetOptionFields<TWQ1FilterOptions>,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return WQ1FilterOptions(); },
      .CopyOptions = CopyOptionsOf<TWQ1FilterOptions>};

  explicit TWQ1Filter(std::string FileName);
};

}  // namespace velto
