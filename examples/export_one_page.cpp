// Exports one page with one text run to HTML through the engine's filter registry.
#include <cstdio>

#include "platform/engine/filter_library.h"
#include "registry/velto_options.h"

int main(int argc, char** argv) {
  using namespace velto;
  const char* path = argc > 1 ? argv[1] : "report.htm";
  VeltoFilters().HTMLOptions->Title = "Sales";
  const TQRExportFilterClass* html = QRExportFilterLibrary.FindByName("HTML File");
  if (!html) return 1;
  auto filter = html->Create(path);
  TFont body;  // Arial 10, black
  TFont title{"Times New Roman", 16, {TFontStyle::fsBold}, clNavy};
  filter->Start(2100, 2970, body);  // A4, in tenths of a millimetre
  filter->NewPage();
  filter->TextOut(100, 100, title, clWhite, taLeftJustify, "Sales 2026");
  filter->TextOut(1900, 250, body, clYellow, taRightJustify, "1,234.50");
  filter->EndPage();
  filter->Finish();
  std::puts("exported");
  return 0;
}
