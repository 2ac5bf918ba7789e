/*
 * Registers or unregisters a filter's class as its visibility changes, and looks up a filter's
 * options.
 */
#include <velto/filter_options.h>

#include "core/velto_filter.h"

namespace velto {

void TVeltoFilterOptions::SetVisible(bool Value) {
  FVisible = Value;
  if (Value)
    ExportFilterLibrary.AddFilter(*Class);
  else
    ExportFilterLibrary.RemoveFilter(*Class);
}

TVeltoFilterOptions* FilterOptions(TExportFilter& Filter) {
  // Null for a filter that is not a TVeltoFilter.
  auto* filter = dynamic_cast<TVeltoFilter*>(&Filter);
  return filter ? filter->Options() : nullptr;
}

}  // namespace velto
