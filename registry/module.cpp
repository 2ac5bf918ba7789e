#include "registry/module.h"

#include "formats/rtf/rtf_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "platform/engine/filter_library.h"
#include "registry/velto_options.h"

namespace velto {

namespace {
// The writer classes in registration order.
const TQRExportFilterClass* const* WriterClasses() {
  static const TQRExportFilterClass* const classes[] = {
      // Lotus, Quattro, Excel
      // Bitmap, JPEG
      &FilterClassOf<TRTFFilter>(),
      &FilterClassOf<THTMLFilter>(),
      &FilterClassOf<TCSS2Filter>(),
      // PDF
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
