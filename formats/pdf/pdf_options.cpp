#include "formats/pdf/pdf_options.h"

namespace velto {

TPDFFilterOptions::TPDFFilterOptions() : Creator("TVeltoFilters"), Author("TVeltoFilters") {}

}  // namespace velto
