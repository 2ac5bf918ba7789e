/*
 * Binds the PDF options to TPDFFilter and supplies their defaults and accessor.
 */
#include <velto/pdf_options.h>

#include "formats/pdf/pdf_filter.h"

namespace velto {

// Texts not listed here start empty.
TPDFFilterOptions::TPDFFilterOptions()
    : TVeltoFilterOptions(FilterClassOf<TPDFFilter>()), Creator("TVeltoFilters"), Author("TVeltoFilters") {}

TPDFFilterOptions& PDFFilterOptions() { return ModuleOptions<TPDFFilterOptions>(); }

}  // namespace velto
