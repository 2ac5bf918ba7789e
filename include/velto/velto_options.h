// The options container: the options object of every format, behind the accessor VeltoFilters.
// The objects are the formats' own (HTMLFilterOptions(), ...): what a host program sets here is
// what the writers read.
#pragma once

#include <velto/bmp_options.h>
#include <velto/css2_options.h>
#include <velto/html_options.h>
#include <velto/jpeg_options.h>
#include <velto/pdf_options.h>
#include <velto/png_options.h>
#include <velto/rtf_options.h>
#include <velto/wk1_options.h>
#include <velto/wq1_options.h>
#include <velto/xls_options.h>
#include <velto/xlsx_options.h>

namespace velto {

class TVeltoOptions {
 public:
  THTMLFilterOptions* HTMLOptions = nullptr;
  TCSS2FilterOptions* CSS2Options = nullptr;
  TRTFFilterOptions* RTFOptions = nullptr;
  TWK1FilterOptions* WK1Options = nullptr;
  TWQ1FilterOptions* WQ1Options = nullptr;
  TXLSFilterOptions* XLSOptions = nullptr;
  TBMPFilterOptions* BMPOptions = nullptr;
  TJPEGFilterOptions* JPEGOptions = nullptr;
  TPDFFilterOptions* PDFOptions = nullptr;
  TXLSXFilterOptions* XLSXOptions = nullptr;
  TPNGFilterOptions* PNGOptions = nullptr;

 private:
  friend TVeltoOptions& VeltoFilters();
  // Takes the eleven options objects, each made with its defaults if it was not yet.
  TVeltoOptions();
};

// The options container. The first call creates it; every later call returns the same object,
// which lives until the module is unloaded. Not guarded against a first call from two threads.
TVeltoOptions& VeltoFilters();

// Destroys the container, if it was ever created, and releases the formats' options objects in
// this order: HTML, CSS2, RTF, PDF, WK1, XLS, WQ1, BMP, JPEG, XLSX, PNG (part of module unload).
void DestroyVeltoFilters();

}  // namespace velto
