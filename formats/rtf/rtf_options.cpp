/*
 * Ties the RTF options to the TRTFFilter class and hands callers the object from ModuleOptions.
 */
#include <velto/rtf_options.h>

#include "formats/rtf/rtf_filter.h"

namespace velto {

TRTFFilterOptions::TRTFFilterOptions() : TVeltoFilterOptions(FilterClassOf<TRTFFilter>()) {}

TRTFFilterOptions& RTFFilterOptions() { return ModuleOptions<TRTFFilterOptions>(); }

}  // namespace velto
