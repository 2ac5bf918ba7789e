// The version of libxlsxwriter, the Excel workbook writer's library, for programs' version texts.
#pragma once

namespace velto {

// The version the library itself reports ("1.1.4").
const char* XlsxWriterVersion();

}  // namespace velto
