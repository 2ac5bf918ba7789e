/*
 * Ties the PNG options to their filter class and gives access to them.
 */
#include "formats/image/png_filter.h"
#include <velto/png_options.h>

namespace velto {

TPNGFilterOptions::TPNGFilterOptions() : TPageImageOptions(FilterClassOf<TPNGFilter>()) {}

TPNGFilterOptions& PNGFilterOptions() { return ModuleOptions<TPNGFilterOptions>(); }

}  // namespace velto
