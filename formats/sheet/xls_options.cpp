#include "formats/sheet/xls_options.h"

#include "formats/sheet/xls_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

void TXLSFilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TXLSFilter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TXLSFilter>());
}

}  // namespace velto
