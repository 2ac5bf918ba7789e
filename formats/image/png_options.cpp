#include "formats/image/png_filter.h"
#include <velto/png_options.h>

namespace velto {

// PNG keeps every colour without loss at 24 bits, and compresses a page of text nearly as small as
// at 8: true colour unless a depth is asked for.
TPNGFilterOptions::TPNGFilterOptions() : TPageImageOptions(FilterClassOf<TPNGFilter>()) {
  PixelFormat = pf24bit;
}

TPNGFilterOptions& PNGFilterOptions() { return ModuleOptions<TPNGFilterOptions>(); }

}  // namespace velto
