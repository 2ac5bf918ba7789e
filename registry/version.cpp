/*
 * Reports the version the build sets and those of the libraries in use: the platform's list first,
 * then libxlsxwriter, which the sheet code answers for.
 */
#include "formats/sheet/xlsx_library.h"
#include "platform/classlib/library_versions.h"
#include <velto/version.h>

#ifndef VELTO_VERSION
#error "VELTO_VERSION, the project's version, is set by the build"
#endif

namespace velto {

const char* Version() { return VELTO_VERSION; }

std::vector<TLinkedLibrary> LinkedLibraries() {
  std::vector<TLinkedLibrary> libraries;
  for (auto& [name, version] : PlatformLibraryVersions()) libraries.push_back({name, version});
  libraries.push_back({"libxlsxwriter", XlsxWriterVersion()});
  return libraries;
}

}  // namespace velto
