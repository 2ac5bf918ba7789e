/*
 * Sets the PDF options' defaults and gives access to them through ModuleOptions.
 */
#include <velto/pdf_options.h>

#include "formats/pdf/pdf_filter.h"
#include "formats/pdf/pdf_metadata.h"

namespace velto {

// Of the texts declared here, Creator alone starts from a given value; the others start empty.
TPDFFilterOptions::TPDFFilterOptions()
    : TVeltoFilterOptions(FilterClassOf<TPDFFilter>()), Creator(ProducerName()) {}

TPDFFilterOptions& PDFFilterOptions() { return ModuleOptions<TPDFFilterOptions>(); }

}  // namespace velto
