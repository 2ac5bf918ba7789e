/*
 * Builds a two-page invoice of text, links, pictures, boxes and lines, and works out from a list
 * of pages which drawings and links a reader should find there. The expectations are computed from
 * the runs themselves, so a change to the report carries over to them. Runs are placed in tenths
 * of a millimetre, expected boxes are in millimetres, and pages count from 1.
 */
#include "interop/graphics_report.h"

#include <algorithm>
#include <cmath>

namespace velto::test {

// The order of the runs is the drawing order, so whatever lies over a box has to be added after
// it.
std::vector<TPage> GraphicsReport() {
  const TColor navy = 0x64381F;   // #1F3864
  const TColor grey = 0x808080;
  const TFont title = MakeFont("Arial", 16, {TFontStyle::fsBold});
  const TFont body = MakeFont("Arial", 10);
  const TFont heading = MakeFont("Arial", 10, {TFontStyle::fsBold}, clWhite);
  const TFont link = MakeFont("Arial", 10, {TFontStyle::fsUnderline}, clBlue);

  TPage one;
  one.push_back(MakePicture(100, 100, 480, 240, LogoPicture()));
  one.push_back(MakeRun(700, 120, "Invoice 2041", title));
  one.push_back(WithLink(MakeRun(700, 300, "example.com", link), TLink::Web(GraphicsReportWebAddress)));
  one.push_back(WithLink(MakeRun(1400, 300, "Terms on page 2", link), TLink::ToPage(2)));
  // The band first, then its headings over it.
  one.push_back(MakeBox(100, 500, 1900, 80, navy));
  one.push_back(MakeRun(150, 520, "Item", heading, taLeftJustify, navy));
  one.push_back(MakeRun(1450, 520, "Quantity", heading, taRightJustify, navy));
  one.push_back(MakeRun(1950, 520, "Amount", heading, taRightJustify, navy));
  const char* items[][3] = {{"Paper, A4, 80 g", "12", "58.20"},
                            {"Toner cartridge", "3", "417.00"},
                            {"Service visit", "1", "1,264.80"}};
  // The rows land at 620, 700 and 780, and y ends at 860, where the column rules stop: another
  // item needs longer rules.
  double y = 620;
  for (const auto& item : items) {
    one.push_back(MakeRun(150, y, item[0], body));
    // Numbers share the x and the right alignment of their headings, 1450 and 1950, so that each
    // column lines up.
    one.push_back(MakeRun(1450, y, item[1], body, taRightJustify));
    one.push_back(MakeRun(1950, y, item[2], body, taRightJustify));
    y += 80;
  }
  // Column rules between the columns, under the band.
  one.push_back(MakeLine(1000, 580, 1000, 860, {2, grey}));
  one.push_back(MakeLine(1500, 580, 1500, 860, {2, grey}));
  one.push_back(MakeLine(100, 900, 2000, 900, {3, clBlack, TPenStyle::psDash}));
  // The framed total.
  one.push_back(MakeBox(1300, 940, 700, 100, clNone, {5, clBlack}));
  one.push_back(MakeRun(1350, 970, "Total", MakeFont("Arial", 10, {TFontStyle::fsBold})));
  // The sum of the three amounts, 58.20 + 417.00 + 1,264.80, written by hand: it must change with
  // the items.
  one.push_back(MakeRun(1950, 970, "1,740.00", MakeFont("Arial", 10, {TFontStyle::fsBold}), taRightJustify));
  one.push_back(MakePicture(100, 1200, 640, 480, PhotoPicture()));
  one.push_back(MakeRun(800, 1200, "Our warehouse, where your order waits.", body));

  TPage two;
  two.push_back(MakePicture(100, 100, 480, 240, LogoPicture()));
  two.push_back(MakeRun(700, 120, "Terms", title));
  two.push_back(MakeLine(700, 200, 2000, 200, {5, navy}));
  two.push_back(MakeRun(700, 300, "Payment within 30 days of the invoice date.", body));
  two.push_back(WithLink(MakeRun(700, 400, "Back to the invoice", link), TLink::ToPage(1)));
  return {one, two};
}

std::vector<TExpectedDrawing> ExpectedDrawings(const std::vector<TPage>& Pages) {
  std::vector<TExpectedDrawing> drawings;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    int order = 0;
    for (const TRun& run : Pages[p]) {
      // Text counts too, though it gives no entry: on the report's first page the logo is 1, three
      // texts follow, and the band is 5.
      ++order;
      if (run.Kind == TRecordingItemKind::Text) continue;
      const TRecordingDrawing& d = run.Drawing;
      TExpectedDrawing e;
      e.Kind = run.Kind;
      e.Order = order;
      e.Box.Page = static_cast<int>(p) + 1;
      if (run.Kind == TRecordingItemKind::Line) {
        // Half the pen's width, in millimetres: tenths divided by 10, then by 2. The line's box
        // grows by this much on both sides, but only across its direction: sideways when vertical,
        // up and down otherwise. A pen 20 wide adds 1 on each side.
        const double half = d.Pen.Width / 20;
        const bool vertical = run.X == d.X2;
        e.Box.Left = std::min(run.X, d.X2) / 10 - (vertical ? half : 0);
        e.Box.Right = std::max(run.X, d.X2) / 10 + (vertical ? half : 0);
        e.Box.Top = std::min(run.Y, d.Y2) / 10 - (vertical ? 0 : half);
        e.Box.Bottom = std::max(run.Y, d.Y2) / 10 + (vertical ? 0 : half);
        e.Color = d.Pen.Color;
        e.Dashed = d.Pen.Style == TPenStyle::psDash;
        e.PenWidth = d.Pen.Width / 10;
      } else {
        // The box is the run's own rectangle, with nothing added for the pen: the framed total
        // gives 130, 94, 200 and 104.
        e.Box.Left = run.X / 10;
        e.Box.Top = run.Y / 10;
        e.Box.Right = (run.X + d.Width) / 10;
        e.Box.Bottom = (run.Y + d.Height) / 10;
        e.Color = run.Kind == TRecordingItemKind::Box ? d.Fill : clNone;
        e.PenWidth = run.Kind == TRecordingItemKind::Box ? d.Pen.Width / 10 : 0;
        e.Picture = d.Picture;
        // An unfilled box shows only its frame, so the pen's colour is the one to look for: black
        // for the framed total, while the filled band keeps its navy.
        if (run.Kind == TRecordingItemKind::Box && d.Fill == clNone) e.Color = d.Pen.Color;
      }
      drawings.push_back(e);
    }
  }
  return drawings;
}

// Links come in page order, then run order, each with its run's text to find it by. The report
// gives three: the web address and page 2 from page 1, then page 1 from page 2.
std::vector<TExpectedLink> ExpectedLinks(const std::vector<TPage>& Pages) {
  std::vector<TExpectedLink> links;
  for (std::size_t p = 0; p < Pages.size(); ++p)
    for (const TRun& run : Pages[p])
      if (!run.Link.Empty()) links.push_back({static_cast<int>(p) + 1, run.Text, run.Link});
  return links;
}

}  // namespace velto::test
