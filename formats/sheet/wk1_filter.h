// The Lotus 123 (WK1) writer: see TLotusFilter. A row past 65535 or a column past 255 stops the export.
#pragma once

#include <string>
#include <string_view>

#include "formats/sheet/lotus_filter.h"

namespace velto {

class TWK1Filter : public TLotusFilter {
 public:
  static constexpr std::string_view FilterName = "Lotus 123 File";
  static constexpr std::string_view Description = "Lotus 123 File";
  static constexpr std::string_view Extension = "WK1";

  explicit TWK1Filter(const std::string& FileName);

  std::string GetDescription() const override { return std::string(Description); }
  std::string GetExtension() const override { return std::string(Extension); }
  std::string GetFilterName() const override { return std::string(FilterName); }
};

}  // namespace velto
