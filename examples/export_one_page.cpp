// Exports one page with one text run to HTML.
//   c++ export_one_page.cpp $(pkg-config --cflags --libs veltofilters)
//   ./a.out report.htm      writes RPT0001.HTM beside report.htm
#include <cstdio>

#include <velto/velto.h>

int main(int argc, char** argv) {
  using namespace velto;
  const char* path = argc > 1 ? argv[1] : "report.htm";
  VeltoFilters().HTMLOptions->Title = "Umsätze";
  const TModuleFormat* html = FindModuleFormat("html");  // or "HTML File", its filter name
  if (!html) return 1;
  auto filter = html->Class.Create(path);
  const TFont body;                 // Arial 10, black
  filter->Start(2100, 2970, body);  // A4, in tenths of a millimetre
  filter->NewPage();
  filter->TextOut(100, 100, body, clWhite, taLeftJustify, "Umsätze 2026");  // texts are UTF-8
  filter->SetLastPage(true);  // no page follows: the page links to no next page
  filter->EndPage();
  filter->Finish();
  for (const std::string& file : filter->WrittenFiles()) std::puts(file.c_str());
  return 0;
}
