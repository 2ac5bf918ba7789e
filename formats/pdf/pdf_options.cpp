#include "formats/pdf/pdf_options.h"

#include "formats/pdf/pdf_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

TPDFFilterOptions::TPDFFilterOptions() : Creator("TVeltoFilters"), Author("TVeltoFilters") {}

void TPDFFilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TPDFFilter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TPDFFilter>());
}

}  // namespace velto
