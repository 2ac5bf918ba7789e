/*
 * Keeps the visibility flag and the class's entry in QRExportFilterLibrary in step.
 */
#include <velto/filter_options.h>

namespace velto {

void TVeltoFilterOptions::SetVisible(bool Value) {
  FVisible = Value;
  if (Value)
    QRExportFilterLibrary.AddFilter(*Class);
  else
    QRExportFilterLibrary.RemoveFilter(*Class);
}

}  // namespace velto
