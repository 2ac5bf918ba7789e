/*
 * Keeps pointers to filter classes in order of registration, so the first match wins when two
 * share a name or extension. The classes are not copied and must outlive their registration.
 */
#include <velto/filter_library.h>

#include <algorithm>

#include "platform/classlib/text_routines.h"

namespace velto {

// Constant initialization makes the library usable before any dynamic initializer runs, so static
// objects elsewhere can register in any order.
constinit TQRExportFilterLibrary QRExportFilterLibrary;

void TQRExportFilterLibrary::AddFilter(const TQRExportFilterClass& Class) {
  if (!Contains(Class)) Registered.push_back(&Class);
  // Called even when the class was already in the list.
  if (OnChange) OnChange(true, Class);
}

void TQRExportFilterLibrary::RemoveFilter(const TQRExportFilterClass& Class) {
  std::erase(Registered, &Class);
  if (OnChange) OnChange(false, Class);
}

bool TQRExportFilterLibrary::Contains(const TQRExportFilterClass& Class) const {
  return std::find(Registered.begin(), Registered.end(), &Class) != Registered.end();
}

const TQRExportFilterClass* TQRExportFilterLibrary::FindByName(std::string_view FilterName) const {
  for (const TQRExportFilterClass* c : Registered)
    if (SameText(c->FilterName, FilterName)) return c;
  return nullptr;
}

const TQRExportFilterClass* TQRExportFilterLibrary::FindByExtension(std::string_view Extension) const {
  for (const TQRExportFilterClass* c : Registered)
    if (SameText(c->Extension, Extension)) return c;
  return nullptr;
}

}  // namespace velto
