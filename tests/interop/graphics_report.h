// A report that is more than text: an invoice whose first page has a logo with transparency, a
// shaded band behind white column headings, column rules, a dashed rule above the total, a framed
// total, a photograph, and links to a web page and to page 2; its second page the logo again
// (the same picture), a heading with a rule under it and a link back to page 1. Every reader's
// test of the drawings exports this report and finds each item where the report put it.
#pragma once

#include <string>
#include <vector>

#include "interop/placement.h"
#include "support/test_support.h"

namespace velto::test {

// Two A4 pages (2100 x 2970 tenths of a millimetre).
std::vector<TPage> GraphicsReport();

// A line, box or picture of a report and where it belongs, in millimetres from its page's top left
// corner: a line's box is the rectangle its ends span (a horizontal or vertical rule's length
// along it, its width across it), a box's or a picture's its rectangle.
struct TExpectedDrawing {
  TRecordingItemKind Kind = TRecordingItemKind::Line;
  TBox Box;
  TColor Color = clBlack;  // a line's or a border's colour, a box's fill (clNone for none)
  bool Dashed = false;
  double PenWidth = 0;     // millimetres
  TPicture Picture;
  int Order = 0;           // 1-based drawing order among the page's items
};
std::vector<TExpectedDrawing> ExpectedDrawings(const std::vector<TPage>& Pages);

// The text runs that carry links, in drawing order, with where they lead.
struct TExpectedLink {
  int Page = 1;
  std::string Text;
  TLink Link;
};
std::vector<TExpectedLink> ExpectedLinks(const std::vector<TPage>& Pages);

// The address of the report's web link.
inline constexpr const char* GraphicsReportWebAddress = "https://example.com/velto?report=graphics&page=1";

}  // namespace velto::test
