#include "registry/module.h"

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/pdf/pdf_filter.h"
#include "formats/rtf/rtf_filter.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "platform/engine/filter_library.h"
#include "registry/velto_options.h"

namespace velto {

namespace {
// The writer classes in registration order.
const TQRExportFilterClass* const* WriterClasses() {
  static const TQRExportFilterClass* const classes[] = {
      &FilterClassOf<TWK1Filter>(),   // Lotus 123 File
      &FilterClassOf<TWQ1Filter>(),   // Quattro File
      &FilterClassOf<TXLSFilter>(),   // Excel File
      &FilterClassOf<TBMPFilter>(),   // Bitmap File
      &FilterClassOf<TJPEGFilter>(),  // JPEG File
      &FilterClassOf<TRTFFilter>(),   // RTF File
      &FilterClassOf<THTMLFilter>(),  // HTML File
      &FilterClassOf<TCSS2Filter>(),  // CSS2 File
      &FilterClassOf<TPDFFilter>(),   // Adobe PDF File
      nullptr,
  };
  return classes;
}
}  // namespace

void ModuleLoad() {
  for (auto c = WriterClasses(); *c; ++c) QRExportFilterLibrary.AddFilter(**c);
}

void ModuleUnload() {
  for (auto c = WriterClasses(); *c; ++c) QRExportFilterLibrary.RemoveFilter(**c);
  DestroyVeltoFilters();
}

namespace {
// Loads the module with the library and unloads it with the library.
struct TModuleLifetime {
  TModuleLifetime() { ModuleLoad(); }
  ~TModuleLifetime() { ModuleUnload(); }
} ModuleLifetime;
}  // namespace

}  // namespace velto
