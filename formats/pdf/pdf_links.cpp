/*
 * Collects the link runs of the current page and writes them as annotation objects once the pages
 * they lead to have object numbers. StartPage clears the state, AddLink and AddTaggedLink gather
 * rectangles and targets, and AnnotsObj gives the page's array its number. FinishPage then writes
 * that array, or parks it in Waiting under the highest page it leads to, and FinishJob writes what
 * is still parked. AnnotsObj has to be called after a link is added and before FinishPage, which
 * drops an array that has no number.
 */
#include "formats/pdf/pdf_links.h"

#include <algorithm>

#include "formats/pdf/pdf_content.h"
#include "formats/pdf/pdf_syntax.h"
#include "platform/classlib/number_format.h"

namespace velto {

// The run's Top is measured down from the head of the page, while PDF measures up from its foot.
// On a page 842 points high, a box from 100 to 112 points down gets Top 742 and Bottom 730.
TLinkRect LinkRectOf(const TReportItem& Item, std::int64_t HeightPt) {
  TLinkRect r;
  r.Left = PointsOf(Item.TextLeft);
  r.Right = PointsOf(std::int64_t{Item.TextLeft} + Item.TextWidth);
  r.Top = HeightPt - PointsOf(Item.Top);
  r.Bottom = HeightPt - PointsOf(std::int64_t{Item.Top} + Item.TextHeight);
  return r;
}

std::vector<std::string> LinkAnnotation(const TLinkRect& Rect, std::string_view Target) {
  std::string rect = "/Rect [";
  AppendInt(rect, Rect.Left);
  rect += ' ';
  AppendInt(rect, Rect.Bottom);
  rect += ' ';
  AppendInt(rect, Rect.Right);
  rect += ' ';
  AppendInt(rect, Rect.Top);
  rect += "] ";
  // No border: the run shows itself as a link (underlined, in its colour) if the report wants it to.
  return {"<< /Type /Annot /Subtype /Link ", rect, "/Border [0 0 0] ", std::string(Target) + " >> "};
}

std::string URIAction(std::string_view Address) {
  // A URI is ASCII: the bytes beyond it (an address's UTF-8) go as their percent escapes.
  static constexpr char hex[] = "0123456789ABCDEF";
  // "é" in UTF-8 is the bytes C3 A9 and becomes "%C3%A9". A "%" already in the address is ASCII
  // and passes unchanged, so existing escapes are not escaped twice.
  std::string ascii;
  for (unsigned char c : Address) {
    if (c < 0x80) {
      ascii += static_cast<char>(c);
    } else {
      ascii += '%';
      ascii += hex[c >> 4];
      ascii += hex[c & 15];
    }
  }
  std::string s = "/A << /S /URI /URI (";
  AppendLiteralString(s, ascii, TLineBreak::Escape);
  s += ") >>";
  return s;
}

std::string PageDestination(std::int32_t PageObj, std::int64_t HeightPt) {
  std::string s = "/Dest [";
  AppendRef(s, PageObj);
  s += " /XYZ 0 ";
  AppendInt(s, HeightPt);
  s += " null]";
  return s;
}

void TPDFLinks::StartPage(std::int64_t Height) {
  HeightPt = Height;
  Page = {};
  // Stays 0 on a page with web links only, so the array of such a page never waits.
  LastTarget = 0;
}

void TPDFLinks::AddLink(const TReportItem& Item) {
  TLinkTo link;
  link.Rect = LinkRectOf(Item, HeightPt);
  if (Item.Link->IsWeb()) {
    link.Address = Item.Link->WebAddress();
  } else {
    link.Page = Item.Link->TargetPage();
    LastTarget = std::max(LastTarget, link.Page);
  }
  Page.Links.push_back(std::move(link));
}

void TPDFLinks::AddTaggedLink(const TReportItem& Item, std::int32_t AnnotObj, std::int32_t StructParent,
                              std::string Contents) {
  AddLink(Item);
  TLinkTo& link = Page.Links.back();
  link.ObjNo = AnnotObj;
  link.StructParent = StructParent;
  link.Contents = std::move(Contents);
}

std::int32_t TPDFLinks::AnnotsObj() {
  if (Page.Links.empty()) return 0;
  if (Page.ObjNo == 0) Page.ObjNo = Objects.NewObject();
  return Page.ObjNo;
}

void TPDFLinks::FinishPage(const std::vector<std::int32_t>& PageKids) {
  const auto known = static_cast<std::int32_t>(PageKids.size());
  if (Page.ObjNo != 0) {
    if (LastTarget <= known)
      WriteArray(Page, PageKids);
    else
      Waiting.emplace(LastTarget, std::move(Page));
  }
  Page = {};
  // The arrays that waited for this page.
  while (!Waiting.empty() && Waiting.begin()->first <= known) {
    // Waiting is ordered by last target: once its first key lies beyond the known pages, all the
    // others do too.
    WriteArray(Waiting.begin()->second, PageKids);
    Waiting.erase(Waiting.begin());
  }
}

std::int64_t TPDFLinks::FinishJob(const std::vector<std::int32_t>& PageKids) {
  for (const auto& [last, array] : Waiting) WriteArray(array, PageKids);
  Waiting.clear();
  const std::int64_t leftOut = LeftOut;
  LeftOut = 0;
  return leftOut;
}

void TPDFLinks::WriteArray(const TArray& Array, const std::vector<std::int32_t>& PageKids) {
  std::string kids = "[ ";
  for (const TLinkTo& link : Array.Links) {
    std::string target;
    if (link.Page == 0) {
      target = URIAction(link.Address);
    } else if (static_cast<std::size_t>(link.Page) <= PageKids.size()) {
      // Page numbers count from 1, so page 1 is PageKids[0]; 0 marks a web link.
      target = PageDestination(PageKids[static_cast<std::size_t>(link.Page) - 1], HeightPt);
    } else {
      // A tagged link is counted too, but goes on with an empty target, since its annotation
      // number is already in use. An untagged one is skipped before it takes an object number.
      ++LeftOut;
      if (link.ObjNo == 0) continue;
    }
    const std::int32_t annotation = link.ObjNo != 0 ? link.ObjNo : Objects.NewObject();
    Objects.OpenObject(annotation);
    std::vector<std::string> lines = LinkAnnotation(link.Rect, target);
    // The last line closes the dictionary, so further entries go in just before it.
    if (link.StructParent >= 0) {
      // The link's element in the structure, and what a reader says for it.
      lines.insert(lines.end() - 1, "/StructParent " + IntToStr(link.StructParent) + " ");
      if (!link.Contents.empty()) lines.insert(lines.end() - 1, "/Contents " + link.Contents + " ");
    }
    for (const std::string& line : lines) Objects.WriteLine(line);
    Objects.CloseObject();
    AppendRef(kids, annotation);
    kids += ' ';
  }
  kids += "] ";
  Objects.OpenObject(Array.ObjNo);
  Objects.WriteLine(kids);
  Objects.CloseObject();
}

}  // namespace velto
