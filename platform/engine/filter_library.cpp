/*
 * Keeps the known export filter classes by address and finds one by name or extension; where
 * several match, the one registered first wins.
 */
#include <velto/filter_library.h>

#include <algorithm>

#include "platform/classlib/text_routines.h"

namespace velto {

// Constant initialisation makes the list ready before any dynamic initialiser runs, so other files
// may register their filters from static objects.
constinit TExportFilterLibrary ExportFilterLibrary;

void TExportFilterLibrary::AddFilter(const TExportFilterClass& Class) {
  // A class already listed is not added twice, yet OnChange is called all the same.
  if (!Contains(Class)) Registered.push_back(&Class);
  if (OnChange) OnChange(true, Class);
}

void TExportFilterLibrary::RemoveFilter(const TExportFilterClass& Class) {
  std::erase(Registered, &Class);
  if (OnChange) OnChange(false, Class);
}

bool TExportFilterLibrary::Contains(const TExportFilterClass& Class) const {
  return std::find(Registered.begin(), Registered.end(), &Class) != Registered.end();
}

const TExportFilterClass* TExportFilterLibrary::FindByName(std::string_view FilterName) const {
  for (const TExportFilterClass* c : Registered)
    if (SameText(c->FilterName, FilterName)) return c;
  return nullptr;
}

const TExportFilterClass* TExportFilterLibrary::FindByExtension(std::string_view Extension) const {
  for (const TExportFilterClass* c : Registered)
    if (SameText(c->Extension, Extension)) return c;
  return nullptr;
}

}  // namespace velto
