#include "formats/sheet/wq1_options.h"

#include "formats/sheet/wq1_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

void TWQ1FilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TWQ1Filter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TWQ1Filter>());
}

}  // namespace velto
