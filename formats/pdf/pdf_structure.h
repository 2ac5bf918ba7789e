// The structure of a tagged PDF file: the tree of elements that tells a reader (a screen reader,
// a reflowing viewer) what each part of a page is and in which order it is read, and the marks in
// the content that tie what is drawn to its element.
//
// The tree is a /Document element under the /StructTreeRoot. Its children are, page by page in
// reading order, a paragraph (/P) for each line of the page, as the by-line writers group the
// runs into lines (RunsByLine), with the line's runs left to right; a /Table of rows (/TR) and
// cells (/TD, and /TH for a header row) where consecutive lines' runs stand in columns (FindTables);
// and a /Figure for each picture that has a description, its /Alt, placed before the first line
// that stands below its top. A link run is a /Link element inside its paragraph or cell whose
// kids are the run's marked content and its annotation (an object reference), the annotation
// naming the element back through /StructParent.
//
// What is drawn for a run's text and a described picture is one marked-content sequence each,
// tagged with its element's type and numbered on its page (/MCID); backgrounds, underlines,
// strike-outs, lines, boxes and pictures without a description are artifacts, which a reader
// skips. Each page names its entry in the parent tree (/StructParents), an array from each of the
// page's MCIDs to its element; each link annotation has an entry of its own.
//
// A ledger of a thousand pages has some fifty thousand lines: each page's elements are written
// right after its content, and only what the root and the parent tree need is kept for the job
// (the document's children and two numbers per page and per link).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/report_item.h"
#include "formats/pdf/pdf_links.h"
#include "formats/pdf/pdf_objects.h"

namespace velto {

enum class TStructType : std::uint8_t { P, Table, TR, TH, TD, Figure, Link };
// The structure type as a PDF name without its slash: "P", "Table", ...
std::string_view StructTypeName(TStructType Type);

// The tables of a page's lines. Lines holds each line's runs left to right (their TextLeft, Width,
// Left and Alignment are read). A table begins where two consecutive lines of two runs or more
// hold as many runs each, the k-th run of one overlapping the k-th of the other across the page;
// the columns are then those runs' spans, and each next line of two runs or more is a row of the
// table too when every run overlaps exactly one column, each a column of its own, and is set as
// one of that column's runs is (the same alignment, its anchor within 2 mm): a run between two
// columns ends the table. The spans widen to hold each row; a table ends at the first line that
// does not fit, or where two columns would come to overlap.
struct TTable {
  std::size_t FirstLine = 0;
  std::size_t Lines = 0;  // rows: two at least
  std::size_t Columns = 0;
  std::vector<std::vector<std::int32_t>> ColumnOf;  // each row's runs' columns, left to right
  bool HeaderRow = false;  // the first row is headings: every cell has a letter, and a later row
                           // holds a cell without one that has a digit (a number, a date)
};
std::vector<TTable> FindTables(const std::vector<std::vector<const TReportItem*>>& Lines);

class TPDFStructure {
 public:
  // Numbers and writes the elements through Objects, which must outlive it.
  explicit TPDFStructure(TPDFObjectWriter& Objects) : Objects(Objects) {}

  // Numbers the root of the tree and its document element; call once, before the first page.
  void StartJob();
  // A new page: object PageObj, HeightPt points high. Its entry in the parent tree is PageKey().
  void StartPage(std::int32_t PageObj, std::int64_t HeightPt);
  std::int32_t PageKey() const { return Page.Key; }

  // How an item of the page's band is marked in the content. An empty Tag marks it as an artifact.
  // A link run's annotation is numbered here (AnnotObj) with its entry in the parent tree
  // (AnnotKey); both are 0 for any other item.
  struct TItemMark {
    std::string_view Tag;
    std::int32_t Mcid = -1;
    // A run drawn in another order than it is read (right-to-left letters are drawn from the
    // left): its text in reading order as a PDF string, for the marked content's /ActualText.
    std::string ActualText;
    std::int32_t AnnotObj = 0;
    std::int32_t AnnotKey = 0;
  };
  // Plans the page's elements from its band (the page's items in drawing order) before anything of
  // the page is drawn; Alts holds each item's alternate text as a PDF string (a picture's
  // description; empty for none and for other items). The marks are indexed as the band.
  const std::vector<TItemMark>& PlanPage(const TReportBand& Band, const std::vector<std::string>& Alts);
  // Writes the page's elements and its parent-tree array, after its content.
  void FinishPage();

  // Writes the document element, the parent tree and the root; call once, after the last page.
  void FinishJob();
  // The root's object number, for the catalog.
  std::int32_t RootObj() const { return Root; }

 private:
  struct TKid {
    enum TKind : std::uint8_t { kMcid, kElement, kAnnotation } Kind;
    std::int32_t Value;  // a band index until the MCIDs are given, then the MCID; an element's
                         // index in the page's elements; an annotation's object number
  };
  struct TElement {
    TStructType Type;
    std::int32_t Parent;  // index in the page's elements; -1 for the document
    std::vector<TKid> Kids;
    std::string Alt;  // a figure's, as a PDF string
    TLinkRect Box;    // a figure's box in points
    std::int32_t ObjNo = 0;
  };
  // A new element of the page under Parent (-1: the document); returns its index.
  std::int32_t AddElement(TStructType Type, std::int32_t Parent);
  // The marked content of band item Item in element Owner.
  void AddContent(std::int32_t Owner, std::size_t Item, const TReportItem& Run);
  void WriteElement(const TElement& Element);

  TPDFObjectWriter& Objects;
  std::int32_t Root = 0;
  std::int32_t Document = 0;
  std::int32_t NextKey = 0;  // the parent tree's next key
  struct {
    std::int32_t Obj = 0;
    std::int32_t Key = 0;
    std::int64_t HeightPt = 0;
    std::vector<TElement> Elements;  // the first Used are the page's
    std::size_t Used = 0;
    std::vector<TItemMark> Marks;
    std::vector<std::int32_t> OwnerOf;                          // each band item's element, or -1
    std::vector<std::int32_t> ByMcid;                           // each MCID's element
    std::vector<std::pair<std::int32_t, std::int32_t>> Annots;  // (key, Link element) of each link
  } Page;
  // What the job keeps: the document's children, and the parent tree's entries in key order (a
  // page's array, a link annotation's element).
  std::vector<std::int32_t> DocumentKids;
  std::vector<std::pair<std::int32_t, std::int32_t>> ParentTree;
};

}  // namespace velto
