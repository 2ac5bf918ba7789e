// The links of a PDF file's pages, as link annotations: a run's link is a rectangle over its text
// box (its TextLeft, Top, TextWidth and TextHeight) that leads to a web address (a URI action) or
// to the top of a page of the file (a destination on the page's object).
//
// A page lists its annotations in an array of its own, /Annots A 0 R, so that the annotations can
// be written once everything they point at is known: a link to a page still to come needs that
// page's object number, which the page gets when it starts. The array of a page and its
// annotations are written as soon as every page its links lead to has started (for most pages, at
// their own end), the others at the end of the job, where a link to a page after the last one is
// left out (the caller warns).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_item.h"
#include "formats/pdf/pdf_objects.h"

namespace velto {

// A link annotation's rectangle, whole points from the page's foot.
struct TLinkRect {
  std::int64_t Left = 0, Bottom = 0, Right = 0, Top = 0;
};
// The rectangle of a link run on a page HeightPt points high: its text box.
TLinkRect LinkRectOf(const TReportItem& Item, std::int64_t HeightPt);
// The lines of a link annotation's dictionary over Rect, leading where Target says:
// "/A << /S /URI /URI (address) >>" or "/Dest [P 0 R /XYZ 0 top null]".
std::vector<std::string> LinkAnnotation(const TLinkRect& Rect, std::string_view Target);
// The action of a web link: the address as a literal string, bytes beyond ASCII as %XX.
std::string URIAction(std::string_view Address);
// The destination of a page link: the top of page object PageObj, HeightPt points high, at the
// zoom the reader shows.
std::string PageDestination(std::int32_t PageObj, std::int64_t HeightPt);

class TPDFLinks {
 public:
  // Numbers and writes the annotations through Objects, which must outlive it.
  explicit TPDFLinks(TPDFObjectWriter& Objects) : Objects(Objects) {}

  // A new page, HeightPt points high.
  void StartPage(std::int64_t HeightPt);
  // A link run of the page, in drawing order, before the page object is finished.
  void AddLink(const TReportItem& Item);
  // A link run of a tagged file: its annotation is object AnnotObj, numbered already, whose entry
  // in the parent tree is StructParent, with Contents (a PDF string) as its description. A link to
  // a page after the last keeps its annotation, leading nowhere, as the structure points at it.
  void AddTaggedLink(const TReportItem& Item, std::int32_t AnnotObj, std::int32_t StructParent,
                     std::string Contents);
  // The page's annotation array, numbered at the first call; 0 when the page has no link.
  std::int32_t AnnotsObj();
  // Writes, at the end of the page, each array whose pages are all known now: PageKids holds the
  // object numbers of the pages started so far, in page order.
  void FinishPage(const std::vector<std::int32_t>& PageKids);
  // Writes the arrays still waiting, without the links to pages after the last; returns how many
  // links were left out.
  std::int64_t FinishJob(const std::vector<std::int32_t>& PageKids);

 private:
  struct TLinkTo {
    TLinkRect Rect;
    std::string Address;    // a web link's
    std::int32_t Page = 0;  // a page link's
    // A tagged file's: the annotation's number, its entry in the parent tree and its description.
    std::int32_t ObjNo = 0;
    std::int32_t StructParent = -1;
    std::string Contents;
  };
  struct TArray {
    std::int32_t ObjNo = 0;
    std::vector<TLinkTo> Links;
  };
  // The annotations of Array and the array itself; the page links to pages not in PageKids are
  // left out and counted in LeftOut.
  void WriteArray(const TArray& Array, const std::vector<std::int32_t>& PageKids);

  TPDFObjectWriter& Objects;
  std::int64_t HeightPt = 0;
  TArray Page;                                  // the current page's
  std::int32_t LastTarget = 0;                  // the last page the current page's links lead to
  std::multimap<std::int32_t, TArray> Waiting;  // by the last page their links lead to
  std::int64_t LeftOut = 0;
};

}  // namespace velto
