// The cells of a worksheet job, as the four worksheet writers place them: each report line one
// row, each run one cell, its column by the run's order on its line or by its place on the page,
// its value a text, a number or a date (cell_value.h), and each column's width.
//
// With Columns = Order a line's cells are handed over at once, columns counted from 0 in the
// order the runs stand on the line. With Position the columns are found from the places of the
// runs (their alignment points: a left-aligned run's left edge, a right-aligned run's right edge,
// a centred run's centre; runs of different lines whose points stand together, by alignment, are
// one column): the lines are held, with copies of what their cells need, until the job ends or
// HoldLimit runs are held; the columns are then found from the runs held and the held lines
// handed over; later lines take the column nearest to each run's point (a run between two
// columns the nearer one). The widths are those of the widest measured text of each column's own
// runs among the runs seen when the columns were found (a run standing alone that took the
// column counts only when the column has no run of its own), each no wider than from where the
// column's texts start to where the next column's start.
//
// The rules of Position, precisely:
// - Runs of one alignment whose points stand within 2 mm of the mean of a cluster's points are
//   one cluster; no cluster holds two runs of one line (the second is clustered apart).
// - A cluster with runs of two lines or more is a column; a run standing alone at its place (a
//   title, a label between columns) is none and takes the nearest column. When no cluster has
//   two lines, every cluster is a column. Columns are numbered left to right by their points.
// - A later line's run takes the column of its alignment within 2 mm of its point, or else the
//   nearest column of any alignment (the left one of two as near).
// - On one line, runs in their own column take it first. A run whose column another run of the
//   line holds takes the next free column on its side of that run (to the right when it stands
//   at or right of it), else the next free one to the right, else a new column after the known
//   ones (for a later line, one without a width). Cells of a row are handed over in column order.
// - A run with characters beyond Windows-1252 (non-empty Unicode) is always a text cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/report_item.h"
#include "formats/sheet/cell_value.h"
#include <velto/recording.h>
#include <velto/sheet_options.h>

namespace velto {

// One cell as a writer writes it. The references hold during the call that hands it over.
struct TSheetCell {
  std::int32_t Row = 0;
  std::int32_t Col = 0;
  const std::string& Text;     // Windows-1252, "?" for a character beyond it
  const std::string& Unicode;  // UTF-8 when Text lost characters, else empty
  const TFont& Font;           // the font's name is UTF-8
  TAlignment Alignment;
  TColor Background;
  std::int32_t Width;  // the run's measured width, µm
  TCellValue Value;
  const TLink* Link = nullptr;  // where the run leads, or null
};

class TSheetCells {
 public:
  using TEmit = std::function<void(const TSheetCell&)>;
  static constexpr std::size_t DefaultHoldLimit = 200000;  // runs

  // Emit receives every cell, row by row and, within a row, column by column.
  TSheetCells(TNumberStyle Numbers, TColumnPlacement Columns, TEmit Emit,
              std::size_t HoldLimit = DefaultHoldLimit);

  // The text runs of one report line (others are skipped), in the band's order, as row Row.
  void AddLine(const TReportBand& Line, std::int32_t Row);
  // Hands over what is still held; call once at the job's end.
  void Finish();

  // Whether the columns are known: always with Order, with Position once found.
  bool ColumnsKnown() const;
  // Each column's width in µm, its widest text among the runs the columns were found from (with
  // Order: among the runs so far). Empty before the columns are known.
  const std::vector<std::int32_t>& ColumnWidths() const;
  // With Position, once the columns are known: where each column's own texts stand on the page,
  // from the left edge of the leftmost to the right edge of the rightmost (µm), for the drawings
  // that are to meet the cells; a column without texts of its own has its point for both. Empty
  // with Order, whose columns have no place on the page.
  struct TSpan {
    std::int32_t Left, Right;
  };
  const std::vector<TSpan>& ColumnSpans() const { return Spans; }
  // With Position, once the columns are known: the column a run whose alignment point is Point
  // asks for (its own, else the nearest; -1 when there is none). A line's runs that ask for one
  // column are spread beside it, which this does not tell.
  std::int32_t ColumnAt(std::int32_t Point, TAlignment Alignment) const {
    const std::int32_t own = OwnColumn(Point, Alignment);
    return own >= 0 ? own : NearestColumn(Point);
  }
  // Called once the columns are found (Position), before the first held cell is handed over.
  void OnColumnsFound(std::function<void()> Found) { ColumnsFound = std::move(Found); }

 private:
  // A held run: what its cell needs, and where its column is found from.
  struct THeldRun {
    std::string Text;
    std::string Unicode;
    const TFont* Font;  // one of Fonts
    TAlignment Alignment;
    TColor Background;
    std::int32_t Width;
    std::int32_t Point;  // the alignment point, µm
    std::int32_t Line;   // index in HeldLines
    std::int32_t Col;
    const TLink* Link;  // one of HeldLinks, or null
  };
  struct THeldLine {
    std::int32_t Row;
    std::size_t First;  // index in HeldRuns
    std::size_t Count;
  };
  struct TColumn {
    std::int32_t Point;
    TAlignment Kind;
  };
  // One run of a line being placed: its point, the column it asks for, whether that column is
  // its own (its cluster's, or one of its alignment within the tolerance) or only the nearest.
  struct TPlacing {
    std::int32_t Point;
    std::int32_t Col;
    bool Exact;
    std::size_t Run;  // index of the run in its line
  };

  void EmitInOrder(const TReportBand& Line, std::int32_t Row);
  void EmitPlaced(const TReportBand& Line, std::int32_t Row);
  void Hold(const TReportBand& Line, std::int32_t Row);
  void FindColumns();
  void EmitHeld();
  std::int32_t NearestColumn(std::int32_t Point) const;
  std::int32_t OwnColumn(std::int32_t Point, TAlignment Kind) const;
  void Place(std::vector<TPlacing>& Runs);
  TCellValue ValueOf(const std::string& Text, const std::string& Unicode) const;

  TNumberStyle Numbers;
  TColumnPlacement Placement;
  TEmit Emit;
  std::size_t HoldLimit;
  bool Known = false;
  std::vector<std::int32_t> Widths;
  std::vector<TSpan> Spans;
  std::function<void()> ColumnsFound;
  // Position: the lines held until the columns are known, and the fonts of their runs.
  std::vector<THeldLine> HeldLines;
  std::vector<THeldRun> HeldRuns;
  std::set<TFont, TFontOrder> Fonts;
  std::deque<TLink> HeldLinks;
  // Position: the columns left to right, and each alignment's columns by point.
  std::vector<TColumn> Cols;
  std::vector<std::pair<std::int32_t, std::int32_t>> ColsOfKind[3];  // (point, column)
  // Per line being placed: which columns it has taken (Taken[c] == Stamp), and the point of the
  // run that took each.
  std::vector<std::uint64_t> Taken;
  std::vector<std::int32_t> Holder;
  std::uint64_t Stamp = 0;
  std::vector<TPlacing> Placing;
};

}  // namespace velto
