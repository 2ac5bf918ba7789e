#include "formats/rtf/rtf_options.h"

#include "formats/rtf/rtf_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

void TRTFFilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TRTFFilter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TRTFFilter>());
}

}  // namespace velto
