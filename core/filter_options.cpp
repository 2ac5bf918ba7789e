#include <velto/filter_options.h>

namespace velto {

void TVeltoFilterOptions::SetVisible(bool Value) {
  FVisible = Value;
  if (Value)
    ExportFilterLibrary.AddFilter(*Class);
  else
    ExportFilterLibrary.RemoveFilter(*Class);
}

}  // namespace velto
