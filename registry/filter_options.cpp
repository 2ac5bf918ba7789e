/*
 * Keeps the visible flag; registering writers is left to derived classes.
 */
#include "registry/filter_options.h"

namespace velto {

void TVeltoFilterOptions::SetVisible(bool Value) {
  if (Value != FVisible) FVisible = Value;
}

}  // namespace velto
