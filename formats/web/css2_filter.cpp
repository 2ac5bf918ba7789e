/*
 * Writes each report page as an HTML file of absolutely positioned DIVs. StartPage opens the file
 * and writes the head with an open table cell, ProcessBand adds the text runs, and FinishPage adds
 * the drawings, closes the cell and the file. Runs and drawings carry their drawing order as
 * z-index, so their order in the file does not decide what covers what. Font styles are kept for a
 * page, picture files for a job.
 */
#include "formats/web/css2_filter.h"

#include <algorithm>

#include "formats/web/web_page.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"

namespace velto {

// The title goes in as given, so it must come ready for HTML; StartPage passes it through
// HTMLOptionText first.
std::string TCSS2Filter::PageHead(std::string_view Title, std::int32_t Width, std::int32_t Height) {
  std::string s = "<HTML>\r\n";
  AppendCharsetMeta(s);
  s += "<TITLE>";
  s += Title;
  s += "</TITLE>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\n";
  AppendPrintRules(s, Width, Height);
  s += "-->\r\n</STYLE>\r\n<BODY LEFTMARGIN=0 TOPMARGIN=0>\r\n";
  AppendTableStart(s, MicronsToPixels(Width));
  s += "<TR><TD HEIGHT=";
  AppendInt(s, MicronsToPixels(Height));
  s += ">";
  return s;
}

// Builds the background and font style afresh for the one run, needing no job state; ProcessBand
// calls AppendDivWith directly with texts it keeps between runs.
void TCSS2Filter::AppendDiv(std::string& Out, const TReportItem& Item) {
  std::string background;
  if (Item.Color != clWhite) background = "background-color: " + ColorToHTML(Item.Color) + ";";
  std::string style;
  AppendFontStyle(style, *Item.Font, "");
  AppendDivWith(Out, Item, background, style);
}

void TCSS2Filter::AppendDivWith(std::string& Out, const TReportItem& Item, std::string_view Background,
                                std::string_view FontStyle, std::string_view LinkStart) {
  const std::int32_t height = MicronsToPixels(Item.Height);
  Out += "<DIV STYLE=\"position: absolute;left: ";
  // A run that starts left of the paper is moved to its edge: -3 pixels becomes 0. The width stays
  // as measured, so the right edge moves along.
  AppendInt(Out, std::max(MicronsToPixels(Item.TextLeft), 0));
  Out += "px;top: ";
  AppendInt(Out, MicronsToPixels(Item.Top));
  Out += "px;width: ";
  AppendInt(Out, MicronsToPixels(Item.Width));
  Out += "px;height: ";
  AppendInt(Out, height);
  // A line height equal to the box's height makes the single line fill the box, whatever the
  // browser's default for the font.
  Out += "px;line-height: ";
  AppendInt(Out, height);
  Out += "px;white-space: nowrap;z-index: ";
  AppendInt(Out, Item.Order);
  Out += ";";
  Out += Background;
  // A browser sets text a little wider or narrower than our measure; as a flex item the text stays
  // on its alignment point and overflows its box away from it (a centred one to both sides).
  if (Item.Alignment == taRightJustify)
    Out += "text-align: right;display: flex;justify-content: flex-end;";
  else if (Item.Alignment == taCenter)
    Out += "text-align: center;display: flex;justify-content: center;";
  Out += FontStyle;
  Out += "\">";
  // The background goes with the text as far as the browser sets it.
  const bool shaded = !Background.empty();
  if (shaded) Out += "<SPAN STYLE=\"background-color: inherit\">";
  Out += LinkStart;
  AppendRunText(Out, Item);
  // The link closes inside the shading SPAN, in the reverse order of opening, so the elements nest
  // properly.
  if (!LinkStart.empty()) Out += "</A>";
  if (shaded) Out += "</SPAN>";
  Out += "</DIV>\r\n";
}

const std::string& TCSS2Filter::FontStyleOf(const TFont& Font) {
  return PageStyles.Of(Font, [](const TFont& F) {
    std::string style;
    AppendFontStyle(style, F, "");
    return style;
  });
}

void TCSS2Filter::AppendPageDrawing(std::string& Out, const TReportItem& Item) {
  // Every run and drawing of the page is positioned in the one stacking context of the page, so
  // its drawing order as z-index puts each over what was drawn before it.
  if (Item.ItemType != riImage) return AppendDrawing(Out, Item, Item.Order);
  const TPicture& picture = Item.Drawing->Picture;
  // The callback notes a picture's file among the job's written files, as FinishPage does for the
  // page files.
  const std::string& source = Pictures.SourceOf(picture, FileName, OptionsAs<TCSS2FilterOptions>().UseFileName,
                                                [this](const std::string& Name) { NoteFileWritten(Name); });
  std::string alt;
  AppendAttributeText(alt, HostText(picture.Description()));
  AppendDrawing(Out, Item, Item.Order, source, alt);
}

// Needs an open PageFile, so it may be called only between its creation in StartPage and its
// closing in FinishPage.
void TCSS2Filter::WritePage(std::string_view S) { WriteWebPage(*PageFile, S); }

std::string TCSS2Filter::PageFileOf(std::int32_t PageNo) const {
  return WebPageFileName(FileName, PageNo, OptionsAs<TCSS2FilterOptions>().UseFileName, true);
}

std::string TCSS2Filter::PictureFileOf(std::int32_t Number, TPictureFormat Format) const {
  return WebPictureFileName(FileName, Number, OptionsAs<TCSS2FilterOptions>().UseFileName, Format, true);
}

void TCSS2Filter::StartJob() {
  TVeltoFilter::StartJob();
  // Sources found for an earlier job must not be used for this one, whose picture files are its
  // own.
  Pictures.Clear();
}

void TCSS2Filter::StartPage() {
  TVeltoFilter::StartPage();
  // Styles are found by the font's address, which another font may have on the next page; a style
  // kept longer could then go to the wrong font.
  PageStyles.Clear();
  const TCSS2FilterOptions& options = OptionsAs<TCSS2FilterOptions>();
  PageFile = CreateWebPageFile(PageFileOf(PageNo));
  WritePage(PageHead(HTMLOptionText(HostText(options.Title)), PageWidth, PageHeight));
}

void TCSS2Filter::ProcessBand(TReportBand& Band) {
  SortByOrder(Band);
  for (const TReportItem* item : Band) {
    std::string_view background;
    if (item->Color != clWhite) {
      // White runs never get here and leave the kept text alone: yellow, yellow, white, yellow
      // builds the property once. The view taken of it below is used before the next run can
      // change it.
      if (item->Color != LastBackground || LastBackgroundText.empty()) {
        LastBackground = item->Color;
        LastBackgroundText = "background-color: " + ColorToHTML(item->Color) + ";";
      }
      background = LastBackgroundText;
    }
    Div.clear();
    // Without this, a run that has no link would get the A tag of the linked run before it.
    LinkStart.clear();
    if (item->Link)
      AppendLinkStart(LinkStart, *item->Link, HostText(item->Link->WebAddress()), FileName,
                      OptionsAs<TCSS2FilterOptions>().UseFileName);
    AppendDivWith(Div, *item, background, FontStyleOf(*item->Font), LinkStart);
    WritePage(Div);
  }
}

// Drawings come after the page's runs in the file, yet one drawn before a text stays behind it
// through its lower z-index.
void TCSS2Filter::FinishPage() {
  for (const TReportItem* drawing : PageDrawings()) {
    Div.clear();
    AppendPageDrawing(Div, *drawing);
    WritePage(Div);
  }
  // Ends the cell and table that PageHead left open, so everything positioned on the page must be
  // written before this.
  WritePage("</TD></TABLE>\r\n");
  const TCSS2FilterOptions& options = OptionsAs<TCSS2FilterOptions>();
  WritePage(PageEnd(FileName, PageNo, options.UseFileName, LastPage,
                    HTMLOptionText(HostText(options.PrevLinkText)),
                    HTMLOptionText(HostText(options.NextLinkText))));
  // The file is noted as written only after it is closed; the base class ends the page last.
  NoteFileWritten(CloseWebPageFile(PageFile));
  TVeltoFilter::FinishPage();
}

void TCSS2Filter::AbandonJob() {
  // The stream is dropped without CloseWebPageFile, so the unfinished page is not noted as
  // written.
  PageFile.reset();
  TVeltoFilter::AbandonJob();
}

}  // namespace velto
