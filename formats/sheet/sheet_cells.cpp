#include "formats/sheet/sheet_cells.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace velto {
namespace {

// A sum or difference of two positions, which may leave the 32-bit range near its ends, brought
// back into it.
std::int32_t Clamped(std::int64_t Value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(Value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// How far a run's point may stand from the mean of a column's points and still belong to it. The
// runs of one report field stand at the very same point on every line; the tolerance is for
// labels placed by hand over their column (headings, totals), and it stays below half the pitch
// of the narrowest columns a report shows (a digit and a gap, some 5 mm), so that two columns
// never merge.
constexpr std::int32_t Tolerance = 2000;  // µm

const TFont& FontOf(const TReportItem& Item) {
  static const TFont none;
  return Item.Font ? *Item.Font : none;
}

std::int32_t PointOf(const TReportItem& Item) {
  switch (Item.Alignment) {
    case taRightJustify:
      return Item.TextLeft + Item.Width;
    case taCenter:
      return Item.TextLeft + Item.Width / 2;
    default:
      return Item.TextLeft;
  }
}

int KindOf(TAlignment A) { return A == taRightJustify ? 1 : A == taCenter ? 2 : 0; }

}  // namespace

TSheetCells::TSheetCells(TNumberStyle Numbers, TColumnPlacement Columns, TEmit Emit, std::size_t HoldLimit)
    : Numbers(Numbers), Placement(Columns), Emit(std::move(Emit)), HoldLimit(HoldLimit) {
  Known = Placement == TColumnPlacement::Order;
}

bool TSheetCells::ColumnsKnown() const { return Known; }

const std::vector<std::int32_t>& TSheetCells::ColumnWidths() const { return Widths; }

TCellValue TSheetCells::ValueOf(const std::string& Text, const std::string& Unicode) const {
  // A text with characters beyond Windows-1252 is no number: its "?" would be read instead.
  if (Numbers == TNumberStyle::None || !Unicode.empty()) return {};
  return ReadCell(Text, Numbers);
}

void TSheetCells::AddLine(const TReportBand& Line, std::int32_t Row) {
  if (Placement == TColumnPlacement::Order) {
    EmitInOrder(Line, Row);
  } else if (Known) {
    EmitPlaced(Line, Row);
  } else {
    Hold(Line, Row);
    if (HeldRuns.size() >= HoldLimit) {
      FindColumns();
      EmitHeld();
    }
  }
}

void TSheetCells::Finish() {
  if (Known) return;
  FindColumns();
  EmitHeld();
}

// Order: the runs as they stand on the line, one column after the other.
void TSheetCells::EmitInOrder(const TReportBand& Line, std::int32_t Row) {
  std::int32_t col = 0;
  for (const TReportItem* item : Line) {
    if (item->ItemType != riText) continue;
    if (static_cast<std::size_t>(col) == Widths.size()) Widths.push_back(0);
    Widths[static_cast<std::size_t>(col)] = std::max(Widths[static_cast<std::size_t>(col)], item->Width);
    Emit(TSheetCell{Row, col, item->Text, item->Unicode, FontOf(*item), item->Alignment, item->Color,
                    item->Width, ValueOf(item->Text, item->Unicode), item->Link});
    ++col;
  }
}

void TSheetCells::Hold(const TReportBand& Line, std::int32_t Row) {
  const THeldLine held{Row, HeldRuns.size(), 0};
  const auto line = static_cast<std::int32_t>(HeldLines.size());
  std::size_t count = 0;
  for (const TReportItem* item : Line) {
    if (item->ItemType != riText) continue;
    const TFont* font = &*Fonts.insert(FontOf(*item)).first;
    HeldRuns.push_back({item->Text, item->Unicode, font, item->Alignment, item->Color, item->Width,
                        PointOf(*item), line, 0,
                        item->Link ? &HeldLinks.emplace_back(*item->Link) : nullptr});
    ++count;
  }
  HeldLines.push_back(held);
  HeldLines.back().Count = count;
}

// The columns from the held runs: per alignment, the runs sorted by point gather while each
// stands within the tolerance of its cluster's mean and its line has no run in the cluster yet
// (a second run of a line at the same place is set aside and clustered in a later pass, so it
// gets a column of its own). A cluster that holds runs of two lines or more is a column; when no
// cluster does (a job of one line, or of lines that share no place), every cluster is one. The
// columns stand left to right by their points; each held line is then placed as later lines are.
void TSheetCells::FindColumns() {
  struct TCluster {
    std::int64_t Sum = 0;
    std::int32_t Count = 0;
    TAlignment Kind = taLeftJustify;
    std::int32_t Point() const { return static_cast<std::int32_t>(Sum / Count); }
  };
  std::vector<TCluster> clusters;
  std::vector<std::int32_t> clusterOf(HeldRuns.size(), -1);
  std::vector<std::int32_t> lastCluster(HeldLines.size(), -1);
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < HeldRuns.size(); ++i)
      if (KindOf(HeldRuns[i].Alignment) == kind) pending.push_back(i);
    std::sort(pending.begin(), pending.end(), [this](std::size_t A, std::size_t B) {
      return std::pair(HeldRuns[A].Point, A) < std::pair(HeldRuns[B].Point, B);
    });
    while (!pending.empty()) {
      std::vector<std::size_t> later;
      std::int32_t current = -1;
      for (std::size_t i : pending) {
        const THeldRun& run = HeldRuns[i];
        const bool near =
            current >= 0 &&
            std::int64_t{run.Point} - clusters[static_cast<std::size_t>(current)].Point() <= Tolerance;
        if (near && lastCluster[static_cast<std::size_t>(run.Line)] == current) {
          later.push_back(i);
          continue;
        }
        if (!near) {
          current = static_cast<std::int32_t>(clusters.size());
          clusters.push_back({0, 0, run.Alignment});
        }
        TCluster& c = clusters[static_cast<std::size_t>(current)];
        c.Sum += run.Point;
        ++c.Count;
        clusterOf[i] = current;
        lastCluster[static_cast<std::size_t>(run.Line)] = current;
      }
      pending.swap(later);
    }
  }
  // A cluster's count is its number of lines: no line has two runs in one cluster.
  const bool anyShared =
      std::any_of(clusters.begin(), clusters.end(), [](const TCluster& c) { return c.Count >= 2; });
  std::vector<std::int32_t> order;
  for (std::size_t c = 0; c < clusters.size(); ++c)
    if (!anyShared || clusters[c].Count >= 2) order.push_back(static_cast<std::int32_t>(c));
  std::stable_sort(order.begin(), order.end(), [&clusters](std::int32_t A, std::int32_t B) {
    return clusters[static_cast<std::size_t>(A)].Point() < clusters[static_cast<std::size_t>(B)].Point();
  });
  std::vector<std::int32_t> columnOf(clusters.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TCluster& c = clusters[static_cast<std::size_t>(order[k])];
    columnOf[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    Cols.push_back({c.Point(), c.Kind});
    ColsOfKind[KindOf(c.Kind)].emplace_back(c.Point(), static_cast<std::int32_t>(k));
  }
  Taken.assign(Cols.size(), 0);
  Holder.assign(Cols.size(), 0);
  Known = true;

  // A column is as wide as the widest text of its own runs, but no wider than the report makes it:
  // from where its texts start to where the next column's start. A run that stands alone and took
  // the column (a title between columns) does not widen it, unless the column has no run of its
  // own; a wider text spills over the empty cells beside it, as it does in the report.
  std::vector<std::int32_t> loneWidths;
  std::vector<std::int32_t> starts(Cols.size(), std::numeric_limits<std::int32_t>::max());
  std::vector<std::int32_t> ends(Cols.size(), std::numeric_limits<std::int32_t>::min());
  for (const THeldLine& line : HeldLines) {
    Placing.clear();
    for (std::size_t i = 0; i < line.Count; ++i) {
      const std::size_t r = line.First + i;
      const std::int32_t own = columnOf[static_cast<std::size_t>(clusterOf[r])];
      Placing.push_back({HeldRuns[r].Point, own >= 0 ? own : NearestColumn(HeldRuns[r].Point), own >= 0, i});
    }
    Place(Placing);
    for (const TPlacing& p : Placing) {
      THeldRun& run = HeldRuns[line.First + p.Run];
      run.Col = p.Col;
      const auto col = static_cast<std::size_t>(p.Col);
      if (col >= Widths.size()) {
        Widths.resize(col + 1, 0);
        loneWidths.resize(col + 1, 0);
      }
      std::int32_t& width = p.Exact ? Widths[col] : loneWidths[col];
      width = std::max(width, run.Width);
      if (p.Exact && col < starts.size()) {
        const std::int64_t point = run.Point;
        const std::int32_t start = Clamped(run.Alignment == taRightJustify ? point - run.Width
                                           : run.Alignment == taCenter     ? point - run.Width / 2
                                                                           : point);
        starts[col] = std::min(starts[col], start);
        ends[col] = std::max(ends[col], Clamped(std::int64_t{start} + run.Width));
      }
    }
  }
  for (std::size_t col = 0; col < Widths.size(); ++col) {
    if (Widths[col] == 0) Widths[col] = loneWidths[col];
    if (col + 1 < starts.size() && starts[col + 1] != std::numeric_limits<std::int32_t>::max() &&
        starts[col + 1] > starts[col])
      Widths[col] = std::min(Widths[col], Clamped(std::int64_t{starts[col + 1]} - starts[col]));
  }
  Spans.clear();
  for (std::size_t col = 0; col < Cols.size(); ++col)
    Spans.push_back(starts[col] <= ends[col] ? TSpan{starts[col], ends[col]}
                                             : TSpan{Cols[col].Point, Cols[col].Point});
  if (ColumnsFound) ColumnsFound();
}

void TSheetCells::EmitHeld() {
  std::vector<std::size_t> runs;
  for (const THeldLine& line : HeldLines) {
    runs.resize(line.Count);
    std::iota(runs.begin(), runs.end(), line.First);
    std::stable_sort(runs.begin(), runs.end(),
                     [this](std::size_t A, std::size_t B) { return HeldRuns[A].Col < HeldRuns[B].Col; });
    for (std::size_t r : runs) {
      const THeldRun& run = HeldRuns[r];
      Emit(TSheetCell{line.Row, run.Col, run.Text, run.Unicode, *run.Font, run.Alignment, run.Background,
                      run.Width, ValueOf(run.Text, run.Unicode), run.Link});
    }
  }
  HeldLines = {};
  HeldRuns = {};
  Fonts.clear();
  HeldLinks.clear();
}

// Position, once the columns are known: each run in its own column or the nearest.
void TSheetCells::EmitPlaced(const TReportBand& Line, std::int32_t Row) {
  Placing.clear();
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const TReportItem& item = *Line[i];
    if (item.ItemType != riText) continue;
    const std::int32_t point = PointOf(item);
    const std::int32_t own = OwnColumn(point, item.Alignment);
    Placing.push_back({point, own >= 0 ? own : NearestColumn(point), own >= 0, i});
  }
  Place(Placing);
  std::stable_sort(Placing.begin(), Placing.end(),
                   [](const TPlacing& A, const TPlacing& B) { return A.Col < B.Col; });
  for (const TPlacing& p : Placing) {
    const TReportItem& item = *Line[p.Run];
    Emit(TSheetCell{Row, p.Col, item.Text, item.Unicode, FontOf(item), item.Alignment, item.Color, item.Width,
                    ValueOf(item.Text, item.Unicode), item.Link});
  }
}

// The column nearest to Point (the left one of two as near), or -1 when there is none.
std::int32_t TSheetCells::NearestColumn(std::int32_t Point) const {
  if (Cols.empty()) return -1;
  const auto next = std::lower_bound(Cols.begin(), Cols.end(), Point,
                                     [](const TColumn& C, std::int32_t P) { return C.Point < P; });
  if (next == Cols.end()) return static_cast<std::int32_t>(Cols.size() - 1);
  if (next == Cols.begin()) return 0;
  const auto before = next - 1;
  const bool left =
      static_cast<std::int64_t>(Point) - before->Point <= static_cast<std::int64_t>(next->Point) - Point;
  return static_cast<std::int32_t>((left ? before : next) - Cols.begin());
}

// The column of Kind nearest to Point within the tolerance, or -1.
std::int32_t TSheetCells::OwnColumn(std::int32_t Point, TAlignment Kind) const {
  const auto& cols = ColsOfKind[KindOf(Kind)];
  const auto next = std::lower_bound(cols.begin(), cols.end(), std::pair(Point, std::int32_t{-1}));
  std::int32_t best = -1;
  std::int64_t distance = static_cast<std::int64_t>(Tolerance) + 1;
  auto consider = [&](auto It) {
    const std::int64_t d = std::llabs(static_cast<std::int64_t>(It->first) - Point);
    if (d < distance) distance = d, best = It->second;
  };
  if (next != cols.begin()) consider(next - 1);
  if (next != cols.end()) consider(next);
  return best;
}

// Gives the runs of one line distinct columns: runs in their own column take it first, left to
// right. A run that asked only for the nearest column takes it when it is free; a run whose column
// is taken moves away from the run that holds it, to the next free column on its own side (right
// of it when it stands at or right of the holder's point), so that the two keep their order; when
// that side has none, the next free column to the right, and when no column is free, a new column
// after the known ones.
void TSheetCells::Place(std::vector<TPlacing>& Runs) {
  ++Stamp;
  std::stable_sort(Runs.begin(), Runs.end(),
                   [](const TPlacing& A, const TPlacing& B) { return A.Point < B.Point; });
  auto taken = [this](std::int32_t C) { return Taken[static_cast<std::size_t>(C)] == Stamp; };
  auto take = [this](std::int32_t C, std::int32_t Point) {
    Taken[static_cast<std::size_t>(C)] = Stamp;
    Holder[static_cast<std::size_t>(C)] = Point;
  };
  for (TPlacing& p : Runs) {
    if (!p.Exact) continue;
    if (taken(p.Col)) {
      p.Exact = false;
    } else {
      take(p.Col, p.Point);
    }
  }
  const auto columns = static_cast<std::int32_t>(Cols.size());
  std::int32_t extra = columns;
  for (TPlacing& p : Runs) {
    if (p.Exact) continue;
    std::int32_t col = -1;
    if (p.Col >= 0 && !taken(p.Col)) {
      col = p.Col;
    } else if (p.Col >= 0) {
      std::int32_t right = p.Col + 1;
      while (right < columns && taken(right)) ++right;
      if (p.Point < Holder[static_cast<std::size_t>(p.Col)]) {
        std::int32_t left = p.Col - 1;
        while (left >= 0 && taken(left)) --left;
        col = left;
      }
      if (col < 0 && right < columns) col = right;
    }
    if (col >= 0) {
      take(col, p.Point);
      p.Col = col;
    } else {
      p.Col = extra++;
    }
  }
}

}  // namespace velto
