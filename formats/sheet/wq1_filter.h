// The Quattro (WQ1) writer: see TLotusFilter. A row past 32767 or a column past 255 stops the export.
#pragma once

#include <string>
#include <string_view>

#include "formats/sheet/lotus_filter.h"

namespace velto {

class TWQ1Filter : public TLotusFilter {
 public:
  static constexpr std::string_view FilterName = "Quattro File";
  static constexpr std::string_view Description = "Quattro File";
  static constexpr std::string_view Extension = "WQ1";

  explicit TWQ1Filter(const std::string& FileName);

  std::string GetDescription() const override { return std::string(Description); }
  std::string GetExtension() const override { return std::string(Extension); }
  std::string GetFilterName() const override { return std::string(FilterName); }
};

}  // namespace velto
