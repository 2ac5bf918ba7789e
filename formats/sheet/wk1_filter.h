// The Lotus 123 (WK1) writer: see TLotusFilter. A row past 65535 or a column past 255 stops the export.
#pragma once

#include <string>
#include <string_view>

#include "formats/sheet/lotus_filter.h"
#include <velto/format_descriptor.h>
#include <velto/wk1_options.h>

namespace velto {

class TWK1Filter : public TLotusFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "wk1",
      .FilterName = "Lotus 123 File",
      .Description = "Lotus 123 File",
      .Extension = "WK1",
      .Options = SheetOptionFields<TWK1FilterOptions>,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return WK1FilterOptions(); },
      .CopyOptions = CopyOptionsOf<TWK1FilterOptions>};

  explicit TWK1Filter(std::string FileName);
};

}  // namespace velto
