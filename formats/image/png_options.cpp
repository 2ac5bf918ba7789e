#include "formats/image/png_options.h"

#include "formats/image/png_filter.h"

namespace velto {

TPNGFilterOptions::TPNGFilterOptions() : TPageImageOptions(FilterClassOf<TPNGFilter>()) {}

TPNGFilterOptions& PNGFilterOptions() { return ModuleOptions<TPNGFilterOptions>(); }

}  // namespace velto
