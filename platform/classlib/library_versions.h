// The versions of the libraries that the platform layer runs with, for programs' version texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velto {

// Name and version of FreeType, fontconfig, HarfBuzz, libjpeg-turbo, simdjson (and libpng when it
// is linked), in that order. The font libraries tell their own versions at run time; the others
// are those of the headers built against.
std::vector<std::pair<std::string, std::string>> PlatformLibraryVersions();

}  // namespace velto
