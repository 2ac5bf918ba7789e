#include "formats/web/html_filter.h"

#include <algorithm>
#include <limits>

#include "formats/web/web_page.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"

namespace velto {

namespace {
// The page's style sheet. Browsers set text a little wider or narrower than our measure (they use
// fractional pixel sizes, we whole pixels), and their line of text is often a pixel or two higher
// than the measured height; the rules keep every cell where it is and every row as high as written:
// - column widths come from the cells alone, never from their texts (a fixed table layout). Such a
//   layout takes its widths from a table's first row, so the spacer row above a line's cells, the
//   one cell without a width, is shown as the table's caption: as high, and out of the grid. Only
//   row elements without VALIGN are dissolved for it: spacer rows, and the rows that the browser
//   makes for cells that follow the TABLE tag directly (it makes them a row again);
// - a text's line is as high as its font size, within the cell's measured height;
// - a background follows its text where the text overflows its cell;
// - a right-aligned text overflows its cell to the left, keeping its right end: the cell is set
//   right to left, its text (in a SPAN) left to right.
// The print rules follow them (AppendPrintRules).
constexpr std::string_view PageStyleRules =
    "  TD { font-size: 10pt; font-family: sans-serif }\r\n"
    "  TABLE { table-layout: fixed }\r\n"
    "  TBODY, TR:not([VALIGN]) { display: contents }\r\n"
    "  TD:not([WIDTH]) { display: table-caption }\r\n"
    "  TD[NOWRAP] { line-height: 1 }\r\n"
    "  TD[BGCOLOR]::first-line { background-color: inherit }\r\n"
    "  TD[ALIGN=RIGHT] { direction: rtl }\r\n"
    "  TD[ALIGN=RIGHT] > SPAN { direction: ltr; unicode-bidi: isolate }\r\n";

// Items 1 to 10 of a page: everything before the first line.
// Width and Height: the paper in micrometres.
void AppendPageHead(std::string& s, std::string_view Title, std::int32_t Width, std::int32_t Height) {
  s += "<HTML>\r\n";
  AppendCharsetMeta(s);
  s += "<TITLE>";
  s += Title;
  s += "</TITLE>\r\n<HEAD>\r\n<STYLE TYPE=\"text/css\">\r\n<!--\r\n";
  s += PageStyleRules;
  AppendPrintRules(s, Width, Height);
  s += "-->\r\n</STYLE>\r\n</HEAD>\r\n<BODY LEFTMARGIN=0 TOPMARGIN=0>\r\n";
}
}  // namespace

void THTMLFilter::WritePage(std::string_view S) { WriteWebPage(*PageFile, S); }

void THTMLFilter::StartJob() {
  TVeltoFilter::StartJob();
  Pictures.Clear();
  DefaultFontName = "Arial";
  DefaultFontSize = 10;
}

std::string THTMLFilter::PageFileOf(std::int32_t PageNo) const {
  return WebPageFileName(FileName, PageNo, OptionsAs<THTMLFilterOptions>().UseFileName, true);
}

std::string THTMLFilter::PictureFileOf(std::int32_t Number, TPictureFormat Format) const {
  return WebPictureFileName(FileName, Number, OptionsAs<THTMLFilterOptions>().UseFileName, Format, true);
}

void THTMLFilter::StartPage() {
  TVeltoFilter::StartPage();
  PageStyles.Clear();
  LastBottom = 0;
  LastLineDrawn = 0;
  RunBoxes.clear();
  const THTMLFilterOptions& options = OptionsAs<THTMLFilterOptions>();
  PageFile = CreateWebPageFile(PageFileOf(PageNo));
  std::string head;
  AppendPageHead(head, HTMLOptionText(HostText(options.Title)), PageWidth, PageHeight);
  WritePage(head);
}

void THTMLFilter::StartBand() {
  TVeltoFilter::StartBand();
  RowWidth = 0;
  TableWidth = MicronsToPixels(PageWidth);
  // The TABLE tag waits for the band: a line that begins above the bottom of the flow pulls its
  // table up (ProcessBand).
}

void THTMLFilter::ProcessBand(TReportBand& Band) {
  // The cells of a row follow one another, so they go in the order in which their texts start.
  std::stable_sort(Band.begin(), Band.end(),
                   [](const TReportItem* A, const TReportItem* B) { return A->TextLeft < B->TextLeft; });
  // The browser lays the tables out one below the other: a line begins where the one before it ends
  // (LastBottom), lower by its spacer row. A line that begins above that point, overlapping the
  // line before it, has its table pulled up by the difference, so that its row starts at its own
  // top; the flow then goes on from the bottom of that row, and every later line stands where it
  // belongs. No table is pulled above the paper's top edge.
  std::string& s = Cell;
  s.clear();
  const std::int32_t lineTop = Band.empty() ? LastBottom : std::max(MicronsToPixels(Band.front()->Top), 0);
  const bool pulledUp = lineTop < LastBottom;
  // Overlapping runs cover one another in the order they were drawn: a line drawn before the line
  // it overlaps goes beneath it.
  std::int32_t firstDrawn = std::numeric_limits<std::int32_t>::max(), lastDrawn = 0;
  for (const TReportItem* item : Band) {
    firstDrawn = std::min(firstDrawn, item->Order);
    lastDrawn = std::max(lastDrawn, item->Order);
  }
  AppendTableStart(s, TableWidth, pulledUp ? LastBottom - lineTop : 0,
                   pulledUp && firstDrawn < LastLineDrawn);
  WritePage(s);
  if (pulledUp) LastBottom = lineTop;
  LastLineDrawn = lastDrawn;
  std::int32_t prevRight = 0;
  const bool keepBoxes = !PageDrawings().empty();
  for (TReportItem* item : Band) {
    if (keepBoxes)
      RunBoxes.push_back({item->TextLeft, item->Top, static_cast<std::int64_t>(item->TextLeft) + item->Width,
                          static_cast<std::int64_t>(item->Top) + item->Height, item->Order});
    // A cell starts where its text starts, but a gap cell has no negative width: a text left of the
    // paper's edge starts at the edge, one that overlaps the cell before starts where that one ends.
    const std::int32_t x = std::max(MicronsToPixels(item->TextLeft), prevRight);
    const std::int32_t y = MicronsToPixels(item->Top);
    const std::int32_t w = MicronsToPixels(item->Width);
    const std::int32_t h = MicronsToPixels(item->Height);
    s.clear();
    if (y >= LastBottom) {
      if (y > LastBottom) {
        std::string spacer = "<TR><TD HEIGHT=";
        AppendInt(spacer, static_cast<std::int64_t>(y) - LastBottom);
        spacer += "></TD>\r\n";
        WritePage(spacer);
      }
      s += "<TR VALIGN=TOP>";
      LastBottom = y + h;
    }
    if (y + h > LastBottom) LastBottom = y + h;
    s += "<TD WIDTH=";
    AppendInt(s, static_cast<std::int64_t>(x) - prevRight);
    s += "></TD>";
    RowWidth += x - prevRight;
    // Text cell, on one line whatever the browser's measure of the text. ALIGN keeps a text that
    // the browser sets narrower on its alignment point; the cell is as wide as our measure.
    s += "<TD WIDTH=";
    AppendInt(s, w);
    s += " HEIGHT=";
    AppendInt(s, h);
    s += " NOWRAP";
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
    // The SPAN keeps the text of a right-aligned cell left to right (see PageStyleRules).
    const bool right = item->Alignment == taRightJustify;
    if (right) s += "<SPAN>";
    if (item->Link)
      AppendLinkStart(s, *item->Link, HostText(item->Link->WebAddress()), FileName,
                      OptionsAs<THTMLFilterOptions>().UseFileName);
    AppendRunText(s, *item);
    if (item->Link) s += "</A>";
    if (right) s += "</SPAN>";
    s += "</TD>";
    WritePage(s);
    prevRight = x + w;
  }
}

const std::string& THTMLFilter::FontStyleOf(const TFont& Font) {
  return PageStyles.Of(Font, [this](const TFont& F) {
    std::string style;
    if (F.Name != DefaultFontName || F.Color != clBlack || F.Size != DefaultFontSize || F.Italic() ||
        F.Bold() || F.Underline() || F.StrikeOut()) {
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
  WritePage(s);
  TVeltoFilter::FinishBand();
}

void THTMLFilter::FinishPage() {
  const THTMLFilterOptions& options = OptionsAs<THTMLFilterOptions>();
  // The tables flow and cannot hold what spans their lines: the drawings are positioned on the
  // page over them, in drawing order. A drawing that a later run overlaps goes beneath the
  // tables (whose cells without a background are transparent), so that the run covers it.
  for (const TReportItem* drawing : PageDrawings()) {
    const std::int32_t half = drawing->Drawing->PenWidth / 2;
    const std::int64_t left = static_cast<std::int64_t>(drawing->Left) - half,
                       top = static_cast<std::int64_t>(drawing->Top) - half,
                       right = static_cast<std::int64_t>(drawing->Left) + drawing->Width + half,
                       bottom = static_cast<std::int64_t>(drawing->Top) + drawing->Height + half;
    const bool beneath = std::any_of(RunBoxes.begin(), RunBoxes.end(), [&](const TRunBox& r) {
      return r.Order > drawing->Order && r.Left < right && left < r.Right && r.Top < bottom && top < r.Bottom;
    });
    // Beneath the tables that a pulled-up line puts beneath the others, too (AppendTableStart).
    const std::int32_t z = beneath ? -2 : 1;
    Cell.clear();
    if (drawing->ItemType == riImage) {
      const TPicture& picture = drawing->Drawing->Picture;
      const std::string& source = Pictures.SourceOf(
          picture, FileName, options.UseFileName, [this](const std::string& Name) { NoteFileWritten(Name); });
      std::string alt;
      AppendAttributeText(alt, HostText(picture.Description()));
      AppendDrawing(Cell, *drawing, z, source, alt);
    } else {
      AppendDrawing(Cell, *drawing, z);
    }
    WritePage(Cell);
  }
  WritePage(PageEnd(FileName, PageNo, options.UseFileName, LastPage,
                    HTMLOptionText(HostText(options.PrevLinkText)),
                    HTMLOptionText(HostText(options.NextLinkText))));
  NoteFileWritten(CloseWebPageFile(PageFile));
  TVeltoFilter::FinishPage();
}

void THTMLFilter::AbandonJob() {
  PageFile.reset();
  TVeltoFilter::AbandonJob();
}

}  // namespace velto
