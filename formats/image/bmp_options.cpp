#include "formats/image/bmp_options.h"

#include "formats/image/bmp_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

void TBMPFilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TBMPFilter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TBMPFilter>());
}

}  // namespace velto
