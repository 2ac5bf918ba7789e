#include "formats/web/css2_options.h"

#include "formats/web/css2_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

TCSS2FilterOptions::TCSS2FilterOptions() : PrevLinkText("&lt&lt"), NextLinkText("&gt&gt") {}

void TCSS2FilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<TCSS2Filter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<TCSS2Filter>());
}

}  // namespace velto
