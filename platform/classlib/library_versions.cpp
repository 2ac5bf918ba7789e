/*
 * Builds a list of library names and versions in a fixed order. FreeType, fontconfig, HarfBuzz and
 * libpng are asked at run time, so a shared library replaced after the build shows its own
 * version; the JPEG library and simdjson give the constants of the headers compiled against.
 */
#include "platform/classlib/library_versions.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>

// jpeglib.h expects the declarations of stdio.h before it.
#include <jpeglib.h>
#include <png.h>

namespace velto {

namespace {

std::string Dotted(long Major, long Minor, long Patch) {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
}

std::string FreeTypeVersion() {
  FT_Library library = nullptr;
  // The version is read through a library handle, opened just for this; if that fails, the
  // header's version stands in and there is no handle to release.
  if (FT_Init_FreeType(&library) != 0) return Dotted(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH);
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  FT_Done_FreeType(library);
  return Dotted(major, minor, patch);
}

std::string FontconfigVersion() {
  const int v = FcGetVersion();  // 21401 for 2.14.1
  // For the middle part, 21401 / 100 is 214, and % 100 drops the major number, leaving 14.
  return Dotted(v / 10000, v / 100 % 100, v % 100);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PlatformLibraryVersions() {
  std::vector<std::pair<std::string, std::string>> versions;
  versions.emplace_back("FreeType", FreeTypeVersion());
  versions.emplace_back("fontconfig", FontconfigVersion());
  versions.emplace_back("HarfBuzz", hb_version_string());
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
  // 2001005 for 2.1.5
  versions.emplace_back("libjpeg-turbo", Dotted(LIBJPEG_TURBO_VERSION_NUMBER / 1000000,
                                                LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000,
                                                LIBJPEG_TURBO_VERSION_NUMBER % 1000));
#else
  // The last decimal digit is the minor number: 62 gives 6.2, 80 gives 8.0.
  versions.emplace_back("libjpeg",
                        std::to_string(JPEG_LIB_VERSION / 10) + "." + std::to_string(JPEG_LIB_VERSION % 10));
#endif
  versions.emplace_back("libpng", png_get_libpng_ver(nullptr));
  versions.emplace_back("simdjson", Dotted(simdjson::SIMDJSON_VERSION_MAJOR, simdjson::SIMDJSON_VERSION_MINOR,
                                           simdjson::SIMDJSON_VERSION_REVISION));
  return versions;
}

}  // namespace velto
