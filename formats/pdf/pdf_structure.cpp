#include "formats/pdf/pdf_structure.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/text_encoding.h"
#include "formats/pdf/pdf_content.h"
#include "formats/pdf/pdf_syntax.h"
#include "formats/pdf/text_lines.h"
#include "platform/classlib/number_format.h"

namespace velto {

namespace {
// How far apart two runs may stand across the page and still be taken as overlapping: the runs
// of a column are set to the same edge, but a heading's measured width may fall short of the
// numbers under it by a letter's fraction.
constexpr std::int32_t OverlapSlack = 1000;  // µm
// How far a run's anchor may stand from those of a column's runs set alike: a report's field is
// set at the same anchor on every line; a total or a label placed by hand is set near it.
constexpr std::int32_t AnchorSlack = 2000;  // µm

struct TSpan {
  std::int64_t Left, Right;
};
TSpan SpanOf(const TReportItem& Run) {
  return {Run.TextLeft, std::int64_t{Run.TextLeft} + std::max(0, Run.Width)};
}
bool Overlap(const TSpan& A, const TSpan& B) {
  return A.Left - OverlapSlack <= B.Right && B.Left - OverlapSlack <= A.Right;
}
bool HasLetter(std::string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u | 0x20) >= 'a' && (u | 0x20) <= 'z';
  });
}
// A number or a date: digits and no letter.
bool IsNumberLike(std::string_view Text) {
  return !HasLetter(Text) &&
         std::any_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// What a run's text says, for the letters and digits test: its Windows-1252 text, or its UTF-8
// when that lost characters (both hold ASCII letters and digits as they are).
const std::string& TextOf(const TReportItem& Run) { return Run.Unicode.empty() ? Run.Text : Run.Unicode; }

// A column of a table: the span its runs cover, and where they are set (each run's Left, its
// anchor, with its alignment).
struct TColumn {
  TSpan Span;
  std::vector<std::pair<TAlignment, std::int32_t>> Points;
};
bool SetAt(const TColumn& Col, const TReportItem& Run) {
  return std::any_of(Col.Points.begin(), Col.Points.end(), [&Run](const auto& p) {
    return p.first == Run.Alignment && std::abs(std::int64_t{p.second} - Run.Left) <= AnchorSlack;
  });
}

// Each run of Line in a column of Cols, into ColumnOf: the one column it overlaps, set as one of
// that column's runs is (same alignment, anchor within AnchorSlack), each run a column to the
// right of the one before. False when a run fits no column.
bool FitRow(const std::vector<const TReportItem*>& Line, const std::vector<TColumn>& Cols,
            std::vector<std::int32_t>& ColumnOf) {
  ColumnOf.clear();
  std::int32_t last = -1;
  for (const TReportItem* run : Line) {
    const TSpan span = SpanOf(*run);
    std::int32_t col = -1;
    for (std::size_t c = 0; c < Cols.size(); ++c) {
      if (!Overlap(span, Cols[c].Span)) continue;
      if (col >= 0) return false;
      col = static_cast<std::int32_t>(c);
    }
    if (col <= last || !SetAt(Cols[static_cast<std::size_t>(col)], *run)) return false;
    ColumnOf.push_back(col);
    last = col;
  }
  return true;
}
// Cols widened to hold the runs of Line in their columns; false when two columns would overlap.
bool Widen(std::vector<TColumn>& Cols, const std::vector<const TReportItem*>& Line,
           const std::vector<std::int32_t>& ColumnOf) {
  std::vector<TColumn> wider = Cols;
  for (std::size_t k = 0; k < Line.size(); ++k) {
    TColumn& c = wider[static_cast<std::size_t>(ColumnOf[k])];
    const TSpan s = SpanOf(*Line[k]);
    c.Span = {std::min(c.Span.Left, s.Left), std::max(c.Span.Right, s.Right)};
    if (!SetAt(c, *Line[k])) c.Points.emplace_back(Line[k]->Alignment, Line[k]->Left);
  }
  for (std::size_t c = 1; c < wider.size(); ++c)
    if (wider[c].Span.Left <= wider[c - 1].Span.Right) return false;
  Cols = std::move(wider);
  return true;
}
}  // namespace

std::string_view StructTypeName(TStructType Type) {
  switch (Type) {
    case TStructType::P:
      return "P";
    case TStructType::Table:
      return "Table";
    case TStructType::TR:
      return "TR";
    case TStructType::TH:
      return "TH";
    case TStructType::TD:
      return "TD";
    case TStructType::Figure:
      return "Figure";
    case TStructType::Link:
      return "Link";
  }
  return "P";
}

std::vector<TTable> FindTables(const std::vector<std::vector<const TReportItem*>>& Lines) {
  std::vector<TTable> tables;
  std::size_t i = 0;
  std::vector<std::int32_t> columnOf;
  while (i + 1 < Lines.size()) {
    const auto& a = Lines[i];
    const auto& b = Lines[i + 1];
    // The first two rows may be set otherwise (headings to the left over figures to the right):
    // overlapping is enough for them; the rows after them are set as one of them.
    std::vector<TColumn> cols;
    bool start = a.size() >= 2 && a.size() == b.size();
    for (std::size_t k = 0; start && k < a.size(); ++k) {
      const TSpan sa = SpanOf(*a[k]), sb = SpanOf(*b[k]);
      start = Overlap(sa, sb);
      TColumn col{{std::min(sa.Left, sb.Left), std::max(sa.Right, sb.Right)},
                  {{a[k]->Alignment, a[k]->Left}}};
      if (!SetAt(col, *b[k])) col.Points.emplace_back(b[k]->Alignment, b[k]->Left);
      cols.push_back(std::move(col));
    }
    for (std::size_t c = 1; start && c < cols.size(); ++c) start = cols[c].Span.Left > cols[c - 1].Span.Right;
    if (!start) {
      ++i;
      continue;
    }
    TTable table;
    table.FirstLine = i;
    table.Columns = cols.size();
    std::vector<std::int32_t> straight(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) straight[k] = static_cast<std::int32_t>(k);
    table.ColumnOf = {straight, straight};
    std::size_t next = i + 2;
    while (next < Lines.size() && Lines[next].size() >= 2 && FitRow(Lines[next], cols, columnOf) &&
           Widen(cols, Lines[next], columnOf)) {
      table.ColumnOf.push_back(columnOf);
      ++next;
    }
    table.Lines = next - i;
    bool headings = true;
    for (const TReportItem* run : a) headings = headings && HasLetter(TextOf(*run));
    bool numbers = false;
    for (std::size_t r = i + 1; headings && !numbers && r < next; ++r)
      for (const TReportItem* run : Lines[r]) numbers = numbers || IsNumberLike(TextOf(*run));
    table.HeaderRow = headings && numbers;
    tables.push_back(std::move(table));
    i = next;
  }
  return tables;
}

// --- The job -------------------------------------------------------------------------------------

void TPDFStructure::StartJob() {
  Root = Objects.NewObject();
  Document = Objects.NewObject();
  NextKey = 0;
  DocumentKids.clear();
  ParentTree.clear();
}

void TPDFStructure::StartPage(std::int32_t PageObj, std::int64_t HeightPt) {
  Page.Obj = PageObj;
  Page.Key = NextKey++;
  Page.HeightPt = HeightPt;
  Page.Used = 0;
  Page.Annots.clear();
}

std::int32_t TPDFStructure::AddElement(TStructType Type, std::int32_t Parent) {
  // The slots of earlier pages are used again, with the room their kids had.
  const auto index = static_cast<std::int32_t>(Page.Used);
  if (Page.Used == Page.Elements.size()) Page.Elements.emplace_back();
  TElement& e = Page.Elements[Page.Used++];
  e.Type = Type;
  e.Parent = Parent;
  e.Kids.clear();
  e.Alt.clear();
  e.Box = {};
  e.ObjNo = 0;
  if (Parent >= 0) Page.Elements[static_cast<std::size_t>(Parent)].Kids.push_back({TKid::kElement, index});
  return index;
}

void TPDFStructure::AddContent(std::int32_t Owner, std::size_t Item, const TReportItem& Run) {
  const auto item = static_cast<std::int32_t>(Item);
  if (Run.Link && !Run.Link->Empty()) {
    // The link is an element of its own in the paragraph or cell: the run's text and the
    // annotation that leads away from it.
    const std::int32_t link = AddElement(TStructType::Link, Owner);
    TItemMark& mark = Page.Marks[Item];
    mark.AnnotObj = Objects.NewObject();
    mark.AnnotKey = NextKey++;
    Page.Annots.emplace_back(mark.AnnotKey, link);
    auto& kids = Page.Elements[static_cast<std::size_t>(link)].Kids;
    kids.push_back({TKid::kMcid, item});
    kids.push_back({TKid::kAnnotation, mark.AnnotObj});
    Page.OwnerOf[Item] = link;
  } else {
    Page.Elements[static_cast<std::size_t>(Owner)].Kids.push_back({TKid::kMcid, item});
    Page.OwnerOf[Item] = Owner;
  }
}

const std::vector<TPDFStructure::TItemMark>& TPDFStructure::PlanPage(const TReportBand& Band,
                                                                     const std::vector<std::string>& Alts) {
  Page.Marks.assign(Band.size(), TItemMark{});
  Page.OwnerOf.assign(Band.size(), -1);
  // The lines as the by-line writers see them, each left to right, and where each run is in the
  // band.
  std::vector<std::vector<const TReportItem*>> lines;
  std::vector<std::size_t> indexOf;  // band index of each run, line after line
  std::vector<std::size_t> firstOf;  // where each line starts in indexOf
  for (const TLineRun& run : RunsByLine(Band)) {
    if (static_cast<std::size_t>(run.Line) >= lines.size()) {
      lines.emplace_back();
      firstOf.push_back(indexOf.size());
    }
    lines.back().push_back(run.Item);
    indexOf.push_back(run.Index);
  }
  const std::vector<TTable> tables = FindTables(lines);

  // The described pictures by their top, each read before the first line that starts below it.
  std::vector<std::size_t> figures;
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riImage && !Alts[i].empty()) figures.push_back(i);
  std::stable_sort(figures.begin(), figures.end(),
                   [&Band](std::size_t a, std::size_t b) { return Band[a]->Top < Band[b]->Top; });
  std::size_t nextFigure = 0;
  auto figuresAbove = [&](std::int64_t Top) {
    for (; nextFigure < figures.size() && Band[figures[nextFigure]]->Top < Top; ++nextFigure) {
      const std::size_t i = figures[nextFigure];
      const std::int32_t figure = AddElement(TStructType::Figure, -1);
      TElement& e = Page.Elements[static_cast<std::size_t>(figure)];
      e.Alt = Alts[i];
      const TReportDrawing& d = *Band[i]->Drawing;
      e.Box = {PointsOf(d.X1), Page.HeightPt - PointsOf(d.Y2), PointsOf(d.X2),
               Page.HeightPt - PointsOf(d.Y1)};
      e.Kids.push_back({TKid::kMcid, static_cast<std::int32_t>(i)});
      Page.OwnerOf[i] = figure;
    }
  };

  std::size_t table = 0;
  for (std::size_t l = 0; l < lines.size();) {
    figuresAbove(lines[l].front()->Top);
    if (table < tables.size() && tables[table].FirstLine == l) {
      const TTable& t = tables[table++];
      const std::int32_t element = AddElement(TStructType::Table, -1);
      for (std::size_t r = 0; r < t.Lines; ++r) {
        const std::int32_t row = AddElement(TStructType::TR, element);
        const TStructType cell = r == 0 && t.HeaderRow ? TStructType::TH : TStructType::TD;
        const auto& line = lines[l + r];
        // Every column gets its cell, an empty one where the row has no run, so that the cells
        // of a column stand under one another for the reader.
        std::size_t k = 0;
        for (std::size_t c = 0; c < t.Columns; ++c) {
          const std::int32_t owner = AddElement(cell, row);
          for (; k < line.size() && static_cast<std::size_t>(t.ColumnOf[r][k]) == c; ++k)
            AddContent(owner, indexOf[firstOf[l + r] + k], *line[k]);
        }
      }
      l += t.Lines;
      continue;
    }
    const std::int32_t paragraph = AddElement(TStructType::P, -1);
    for (std::size_t k = 0; k < lines[l].size(); ++k)
      AddContent(paragraph, indexOf[firstOf[l] + k], *lines[l][k]);
    ++l;
  }
  figuresAbove(std::numeric_limits<std::int64_t>::max());

  // The MCIDs in drawing order, the order of the content.
  Page.ByMcid.clear();
  std::vector<std::int32_t> mcidOf(Band.size(), -1);
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const std::int32_t owner = Page.OwnerOf[i];
    if (owner < 0) continue;
    mcidOf[i] = static_cast<std::int32_t>(Page.ByMcid.size());
    Page.ByMcid.push_back(owner);
    TItemMark& mark = Page.Marks[i];
    mark.Mcid = mcidOf[i];
    mark.Tag = StructTypeName(Page.Elements[static_cast<std::size_t>(owner)].Type);
    if (const TReportItem& run = *Band[i]; run.ItemType == riText && !run.Unicode.empty()) {
      bool reordered = false;
      ForEachTextLine(run.Unicode, [&reordered](std::string_view Line, std::int64_t, bool) {
        reordered = reordered || VisualOrderUtf8(Line) != Line;
      });
      if (reordered) AppendUnicodeInfoString(mark.ActualText, run.Unicode);
    }
  }
  for (std::size_t n = 0; n < Page.Used; ++n)
    for (TKid& kid : Page.Elements[n].Kids)
      if (kid.Kind == TKid::kMcid) kid.Value = mcidOf[static_cast<std::size_t>(kid.Value)];
  return Page.Marks;
}

// --- The page's elements, after its content --------------------------------------------------------

void TPDFStructure::FinishPage() {
  for (std::size_t n = 0; n < Page.Used; ++n) {
    TElement& e = Page.Elements[n];
    e.ObjNo = Objects.NewObject();
    if (e.Parent < 0) DocumentKids.push_back(e.ObjNo);
  }
  for (std::size_t n = 0; n < Page.Used; ++n) WriteElement(Page.Elements[n]);
  // The page's array: for each MCID, its element.
  const std::int32_t array = Objects.NewObject();
  Objects.OpenObject(array);
  std::string line = "[ ";
  for (std::int32_t owner : Page.ByMcid) {
    AppendRef(line, Page.Elements[static_cast<std::size_t>(owner)].ObjNo);
    line += ' ';
  }
  line += "] ";
  Objects.WriteLine(line);
  Objects.CloseObject();
  ParentTree.emplace_back(Page.Key, array);
  for (const auto& [key, link] : Page.Annots)
    ParentTree.emplace_back(key, Page.Elements[static_cast<std::size_t>(link)].ObjNo);
  Page.Used = 0;
  Page.ByMcid.clear();
  Page.Annots.clear();
}

void TPDFStructure::WriteElement(const TElement& Element) {
  // One line an element, without the optional /Type: a ledger has an element for every run, and
  // they are most of a tagged file's objects.
  std::string line = "<< /S /";
  line += StructTypeName(Element.Type);
  line += " /P ";
  AppendRef(line,
            Element.Parent < 0 ? Document : Page.Elements[static_cast<std::size_t>(Element.Parent)].ObjNo);
  line += " /Pg ";
  AppendRef(line, Page.Obj);
  if (Element.Type == TStructType::Figure) {
    line += " /Alt ";
    line += Element.Alt;
    line += " /A << /O /Layout /BBox [";
    for (std::int64_t v : {Element.Box.Left, Element.Box.Bottom, Element.Box.Right, Element.Box.Top}) {
      AppendInt(line, v);
      line += ' ';
    }
    line.back() = ']';
    line += " >>";
  } else if (Element.Type == TStructType::TH) {
    line += " /A << /O /Table /Scope /Column >>";
  }
  line += " /K [";
  for (const TKid& kid : Element.Kids) {
    line += ' ';
    switch (kid.Kind) {
      case TKid::kMcid:
        AppendInt(line, kid.Value);
        break;
      case TKid::kElement:
        AppendRef(line, Page.Elements[static_cast<std::size_t>(kid.Value)].ObjNo);
        break;
      case TKid::kAnnotation:
        line += "<< /Type /OBJR /Obj ";
        AppendRef(line, kid.Value);
        line += " >>";
        break;
    }
  }
  line += " ] >> ";
  Objects.OpenObject(Element.ObjNo);
  Objects.WriteLine(line);
  Objects.CloseObject();
}

void TPDFStructure::FinishJob() {
  // The document's children, a few to a line so that no line grows with the report.
  constexpr std::size_t PerLine = 16;
  Objects.OpenObject(Document);
  Objects.WriteLine("<< /Type /StructElem /S /Document ");
  Objects.WriteLine(RefLine("/P ", Root, " "));
  Objects.WriteLine("/K [ ");
  std::string line;
  for (std::size_t k = 0; k < DocumentKids.size(); ++k) {
    AppendRef(line, DocumentKids[k]);
    line += ' ';
    if ((k + 1) % PerLine == 0 || k + 1 == DocumentKids.size()) {
      Objects.WriteLine(line);
      line.clear();
    }
  }
  Objects.WriteLine("] >> ");
  Objects.CloseObject();

  // The parent tree: one number tree whose keys rise in the order the entries were made.
  const std::int32_t parentTree = Objects.NewObject();
  Objects.OpenObject(parentTree);
  Objects.WriteLine("<< /Nums [ ");
  for (std::size_t k = 0; k < ParentTree.size(); ++k) {
    AppendInt(line, ParentTree[k].first);
    line += ' ';
    AppendRef(line, ParentTree[k].second);
    line += ' ';
    if ((k + 1) % PerLine == 0 || k + 1 == ParentTree.size()) {
      Objects.WriteLine(line);
      line.clear();
    }
  }
  Objects.WriteLine("] >> ");
  Objects.CloseObject();

  Objects.OpenObject(Root);
  Objects.WriteLine("<< /Type /StructTreeRoot ");
  Objects.WriteLine(RefLine("/K ", Document, " "));
  Objects.WriteLine(RefLine("/ParentTree ", parentTree, " "));
  Objects.WriteLine("/ParentTreeNextKey " + IntToStr(NextKey) + " >> ");
  Objects.CloseObject();
  DocumentKids = {};
  ParentTree = {};
}

}  // namespace velto
