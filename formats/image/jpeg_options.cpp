/*
 * Links the JPEG options to the writer class they configure and hands out the module's instance.
 */
#include <velto/jpeg_options.h>

#include "formats/image/jpeg_filter.h"

namespace velto {

TJPEGFilterOptions::TJPEGFilterOptions() : TPageImageOptions(FilterClassOf<TJPEGFilter>()) {}

TJPEGFilterOptions& JPEGFilterOptions() { return ModuleOptions<TJPEGFilterOptions>(); }

}  // namespace velto
