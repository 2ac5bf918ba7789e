/*
 * Returns libxlsxwriter's version text without exposing the library's header to callers.
 */
#include "formats/sheet/xlsx_library.h"

#include <xlsxwriter.h>

namespace velto {

const char* XlsxWriterVersion() { return lxw_version(); }

}  // namespace velto
