#include <algorithm>
#include <array>

#include "core/text_helpers.h"
#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/png_filter.h"
#include "formats/pdf/pdf_filter.h"
#include "formats/rtf/rtf_filter.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "formats/sheet/xlsx_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include <velto/module.h>
#include <velto/velto_options.h>

namespace velto {

namespace {

// The format of writer T, registered as the LoadOrder-th writer (from 0).
template <class T>
TModuleFormat FormatOf(int LoadOrder) {
  return {.Format = T::Format, .Class = FilterClassOf<T>(), .LoadOrder = LoadOrder};
}

constexpr std::size_t FormatCount = 11;

// The one table of formats: in the order programs list them, each with its place in the order the
// engine's registry receives the writers (the fixed order the module has always kept, each new
// format at its end).
const std::array<TModuleFormat, FormatCount>& Formats() {
  // Built on first use, so code that runs during static initialisation can already call it. The
  // pointers handed out point into this array.
  static const std::array<TModuleFormat, FormatCount> formats = {
      FormatOf<THTMLFilter>(6), FormatOf<TCSS2Filter>(7), FormatOf<TRTFFilter>(5),  FormatOf<TPDFFilter>(8),
      FormatOf<TXLSFilter>(2),  FormatOf<TXLSXFilter>(9), FormatOf<TWK1Filter>(0),  FormatOf<TWQ1Filter>(1),
      FormatOf<TBMPFilter>(3),  FormatOf<TJPEGFilter>(4), FormatOf<TPNGFilter>(10),
  };
  return formats;
}

// The formats in registration order.
std::array<const TModuleFormat*, FormatCount> InLoadOrder() {
  std::array<const TModuleFormat*, FormatCount> order{};
  // The numbers must be 0 to 10, each used once: WK1 goes to slot 0, PNG to slot 10. A repeated
  // number would leave a null slot for ModuleLoad to dereference.
  for (const TModuleFormat& f : Formats()) order[static_cast<std::size_t>(f.LoadOrder)] = &f;
  return order;
}

}  // namespace

std::span<const TModuleFormat> ModuleFormats() { return Formats(); }

const TModuleFormat* FindModuleFormat(std::string_view Name) {
  for (const TModuleFormat& f : Formats())
    if (SameText(f.Format.Token, Name) || SameText(f.Format.FilterName, Name)) return &f;
  return nullptr;
}

const TModuleFormat* FindModuleFormat(const TExportFilterClass& Class) {
  for (const TModuleFormat& f : Formats())
    if (&f.Class == &Class) return &f;
  return nullptr;
}

void ModuleLoad() {
  for (const TModuleFormat* f : InLoadOrder()) ExportFilterLibrary.AddFilter(f->Class);
}

void ModuleUnload() {
  for (const TModuleFormat* f : InLoadOrder()) ExportFilterLibrary.RemoveFilter(f->Class);
  DestroyVeltoFilters();
}

namespace {
// Loads the module with the library and unloads it with the library.
struct TModuleLifetime {
  // The table is complete before this constructor ends, so it is destroyed after this object and
  // ModuleUnload can still walk it.
  TModuleLifetime() { ModuleLoad(); }
  ~TModuleLifetime() { ModuleUnload(); }
} ModuleLifetime;
}  // namespace

}  // namespace velto
