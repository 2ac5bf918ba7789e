/*
 * Links the bitmap options to the writer class they configure and hands out the module's instance.
 */
#include <velto/bmp_options.h>

#include "formats/image/bmp_filter.h"

namespace velto {

TBMPFilterOptions::TBMPFilterOptions() : TPageImageOptions(FilterClassOf<TBMPFilter>()) {}

TBMPFilterOptions& BMPFilterOptions() { return ModuleOptions<TBMPFilterOptions>(); }

}  // namespace velto
