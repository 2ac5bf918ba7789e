#include "registry/velto_options.h"

namespace velto {

TVeltoOptions::TVeltoOptions() {
  HTMLOptions = new THTMLFilterOptions;
  CSS2Options = new TCSS2FilterOptions;
  RTFOptions = new TRTFFilterOptions;
  PDFOptions = new TPDFFilterOptions;
  WK1Options = new TWK1FilterOptions;
  XLSOptions = new TXLSFilterOptions;
  WQ1Options = new TWQ1FilterOptions;
  BMPOptions = new TBMPFilterOptions;
  JPEGOptions = new TJPEGFilterOptions;
}

TVeltoOptions::~TVeltoOptions() {
  delete HTMLOptions;
  delete CSS2Options;
  delete RTFOptions;
  delete PDFOptions;
  delete WK1Options;
  delete XLSOptions;
  delete WQ1Options;
  delete BMPOptions;
  delete JPEGOptions;
}

namespace {
TVeltoOptions* Container = nullptr;
}

TVeltoOptions& VeltoFilters() {
  if (Container == nullptr) Container = new TVeltoOptions;
  return *Container;
}

void DestroyVeltoFilters() {
  delete Container;
  Container = nullptr;
}

}  // namespace velto
