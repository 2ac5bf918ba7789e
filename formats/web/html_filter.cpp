#include "formats/web/html_filter.h"

#include "core/number_format.h"
#include "core/units.h"
#include "formats/web/web_page.h"
#include "registry/velto_options.h"

namespace velto {

namespace {
// Items 1 to 10 of a page: everything before the first line.
void AppendPageHead(std::string& s, std::string_view Title) {
  s += "<HTML>\r\n<TITLE>";
  s += Title;
  s += "</TITLE>\r\n<HEAD>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\n";
  s += "  TD { font-size: 10pt; font-family: sans-serif }\r\n";
  s += "-->\r\n</STYLE>\r\n</HEAD>\r\n<BODY LEFTMARGIN=0 TOPMARGIN=0>\r\n";
}
}  // namespace

void THTMLFilter::Write(std::string_view S) {
  if (!S.empty()) PageFile->Write(S);
}

void THTMLFilter::StartJob() {
  TVeltoFilter::StartJob();
  DefaultFontName = "Arial";
  DefaultFontSize = 10;
}

void THTMLFilter::StartPage() {
  TVeltoFilter::StartPage();
  PageStyles.Clear();
  LastBottom = 0;
  const THTMLFilterOptions& options = *VeltoFilters().HTMLOptions;
  PageFile = CreateWebPageFile(WebPageFileName(FileName, PageNo, options.UseFileName, true));
  std::string head;
  AppendPageHead(head, options.Title);
  Write(head);
}

void THTMLFilter::StartBand() {
  TVeltoFilter::StartBand();
  RowWidth = 0;
  TableWidth = MicronsToPixels(PageWidth);
  std::string s;
  AppendTableStart(s, TableWidth);
  Write(s);
}

void THTMLFilter::ProcessBand(TReportBand& Band) {
  std::int32_t prevRight = 0;
  for (TReportItem* item : Band) {
    const std::int32_t x = MicronsToPixels(item->Left);
    const std::int32_t y = MicronsToPixels(item->Top);
    const std::int32_t w = MicronsToPixels(item->Width);
    const std::int32_t h = MicronsToPixels(item->Height);
    std::string& s = Cell;
    s.clear();
    if (y >= LastBottom) {
      if (y > LastBottom) {
        std::string spacer = "<TR><TD HEIGHT=";
        AppendInt(spacer, static_cast<std::int64_t>(y) - LastBottom);
        spacer += "></TD>\r\n";
        Write(spacer);
      }
      s += "<TR VALIGN=TOP>";
      LastBottom = y + h;
    }
    if (y + h > LastBottom) LastBottom = y + h;
    // Gap cell: negative when runs overlap.
    s += "<TD WIDTH=";
    AppendInt(s, static_cast<std::int64_t>(x) - prevRight);
    s += "></TD>";
    RowWidth += x - prevRight;
    // Text cell.
    s += "<TD WIDTH=";
    AppendInt(s, w);
    s += " HEIGHT=";
    AppendInt(s, h);
    RowWidth += w;
    if (item->Color != clWhite) {
      if (item->Color != LastBackground || LastBackgroundText.empty()) {
        LastBackground = item->Color;
        LastBackgroundText = ColorToHTML(item->Color);
      }
      s += " BGCOLOR= ";
      s += LastBackgroundText;
    }
    if (item->Alignment == taRightJustify)
      s += " ALIGN=RIGHT";
    else if (item->Alignment == taCenter)
      s += " ALIGN=CENTER";
    s += FontStyleOf(*item->Font);
    s += ">";
    AppendHTMLEscaped(s, item->Text, false);
    s += "</TD>";
    Write(s);
    prevRight = x + w;
  }
}

const std::string& THTMLFilter::FontStyleOf(const TFont& Font) {
  return PageStyles.Of(Font, [this](const TFont& F) {
    std::string style;
    if (F.Name != DefaultFontName || F.Color != clBlack || F.Size != DefaultFontSize || F.Italic() || F.Bold() ||
        F.Underline()) {
      style = " STYLE=\"";
      AppendFontStyle(style, F, " ");
      style += "\"";
    }
    return style;
  });
}

void THTMLFilter::FinishBand() {
  std::string s;
  if (TableWidth - RowWidth > 0) {
    s = "<TD WIDTH=";
    AppendInt(s, static_cast<std::int64_t>(TableWidth) - RowWidth);
    s += "></TD>";
  }
  s += "\r\n</TABLE>\r\n";
  Write(s);
  TVeltoFilter::FinishBand();
}

void THTMLFilter::FinishPage() {
  const THTMLFilterOptions& options = *VeltoFilters().HTMLOptions;
  Write(PageEnd(FileName, PageNo, options.UseFileName, LastPage, options.PrevLinkText, options.NextLinkText));
  NoteFileWritten(CloseWebPageFile(PageFile));
  TVeltoFilter::FinishPage();
}

void THTMLFilter::FinishJob() { FinishJobRemovingEmptyFile(); }

}  // namespace velto
