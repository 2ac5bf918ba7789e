#include <velto/velto_options.h>

namespace velto {

TVeltoOptions::TVeltoOptions()
    : HTMLOptions(&HTMLFilterOptions()),
      CSS2Options(&CSS2FilterOptions()),
      RTFOptions(&RTFFilterOptions()),
      WK1Options(&WK1FilterOptions()),
      WQ1Options(&WQ1FilterOptions()),
      XLSOptions(&XLSFilterOptions()),
      BMPOptions(&BMPFilterOptions()),
      JPEGOptions(&JPEGFilterOptions()),
      PDFOptions(&PDFFilterOptions()),
      XLSXOptions(&XLSXFilterOptions()),
      PNGOptions(&PNGFilterOptions()) {}

namespace {
// A plain pointer: it needs no destructor, so that unloading at the process's exit, which may run
// after the destructors of this file's objects, still finds it.
TVeltoOptions* Container = nullptr;
}  // namespace

TVeltoOptions& VeltoFilters() {
  if (!Container) Container = new TVeltoOptions;
  return *Container;
}

void DestroyVeltoFilters() {
  delete Container;
  Container = nullptr;
  ReleaseModuleOptions<THTMLFilterOptions>();
  ReleaseModuleOptions<TCSS2FilterOptions>();
  ReleaseModuleOptions<TRTFFilterOptions>();
  ReleaseModuleOptions<TPDFFilterOptions>();
  ReleaseModuleOptions<TWK1FilterOptions>();
  ReleaseModuleOptions<TXLSFilterOptions>();
  ReleaseModuleOptions<TWQ1FilterOptions>();
  ReleaseModuleOptions<TBMPFilterOptions>();
  ReleaseModuleOptions<TJPEGFilterOptions>();
  ReleaseModuleOptions<TXLSXFilterOptions>();
  ReleaseModuleOptions<TPNGFilterOptions>();
}

}  // namespace velto
