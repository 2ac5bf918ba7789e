#include "formats/image/jpeg_options.h"

#include "formats/image/jpeg_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

void TJPEGFilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TJPEGFilter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TJPEGFilter>());
}

}  // namespace velto
