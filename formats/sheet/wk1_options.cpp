#include "formats/sheet/wk1_options.h"

#include "formats/sheet/wk1_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

void TWK1FilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TWK1Filter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TWK1Filter>());
}

}  // namespace velto
