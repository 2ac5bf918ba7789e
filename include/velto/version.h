// The library's version, and the versions of the libraries it runs with, for version texts such
// as velto-export --version.
#pragma once

#include <string>
#include <vector>

namespace velto {

// The library's version: "MAJOR.MINOR.PATCH", that of the build's project.
const char* Version();

// A library that this one is linked with.
struct TLinkedLibrary {
  std::string Name;     // "FreeType"
  std::string Version;  // "2.12.1"
};

// FreeType, fontconfig, HarfBuzz, libjpeg-turbo, libpng, simdjson and libxlsxwriter,
// in that order.
std::vector<TLinkedLibrary> LinkedLibraries();

}  // namespace velto
