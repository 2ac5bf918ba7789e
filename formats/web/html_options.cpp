#include "formats/web/html_options.h"

#include "formats/web/html_filter.h"
#include "platform/engine/filter_library.h"

namespace velto {

THTMLFilterOptions::THTMLFilterOptions() : PrevLinkText("&lt&lt"), NextLinkText("&gt&gt") {}

void THTMLFilterOptions::SetVisible(bool Value) {
  TVeltoFilterOptions::SetVisible(Value);
  if (Value)
    QRExportFilterLibrary.AddFilter(FilterClassOf<THTMLFilter>());
  else
    QRExportFilterLibrary.RemoveFilter(FilterClassOf<THTMLFilter>());
}

}  // namespace velto
