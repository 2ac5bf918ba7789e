// The captured items of a page (text runs, lines, boxes, pictures), and the band: the list of
// items handed to a writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velto/graphics.h>
#include <velto/picture.h>

namespace velto {

enum TReportItemType : std::uint8_t {
  riIgnore = 0,
  riText = 1,
  riImage = 2,
  riLine = 3,
  riShape = 4,
  riRTF = 5
};

// A line, box or picture of a page, in micrometres from the page's top left corner.
struct TReportDrawing {
  // A line runs from (X1, Y1) to (X2, Y2) as it was drawn; a box's or a picture's rectangle has
  // its top left corner at (X1, Y1) and its bottom right one at (X2, Y2).
  std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::int32_t PenWidth = 0;  // a line's width, a box's border (0: none)
  TColor PenColor = clBlack;
  TPenStyle PenStyle = TPenStyle::psSolid;
  TColor Fill = clNone;  // a box's fill
  TPicture Picture;
};

// One item of a page: a text run, or (riLine, riShape, riImage) a line, a box or a picture. Positions and sizes are micrometres from the page's top left corner.
// The item borrows its font, the engine's or, where the engine's name is not ASCII Windows-1252,
// the capture's copy with the name in UTF-8: font names are UTF-8 here. It never changes or frees
// it; the font lives until the page has been replayed.
struct TReportItem {
  TReportItemType ItemType = riText;
  std::int32_t BandNo = 0;      // 0-based line of the page, set by line grouping
  std::int32_t Top = 0;         // top of the run
  std::int32_t Left = 0;        // horizontal anchor of the run
  std::int32_t Height = 0;      // measured height of the text
  std::int32_t Width = 0;       // measured width of the text
  std::int32_t TextLeft = 0;    // left edge of the text after alignment
  std::int32_t TextWidth = 0;   // same as Width
  std::int32_t TextHeight = 0;  // same as Height
  std::string Text;             // Windows-1252; "?" for each character beyond it
  std::string Unicode;          // UTF-8, when Text lost characters; otherwise empty
  bool FixedSize = false;       // keep Width and Height instead of measuring
  TAlignment Alignment = taLeftJustify;
  TColor Color = clWhite;  // background colour of the run
  const TFont* Font = nullptr;
  std::int32_t Order = 0;  // 1-based drawing order among the page's items
  // A text run's link, or null. A line's, box's or picture's drawing, or null for a text run; its
  // item's Left, Top, Width and Height are the rectangle that holds it (a line's ends without
  // its width), Text and Font are empty. Both are the capture's, alive until the page has been
  // replayed.
  const TLink* Link = nullptr;
  const TReportDrawing* Drawing = nullptr;
};

// The runs of one line (or of a whole page) in the order the writer is to consider them. A band
// does not own its items and lives only for one ProcessBand call.
using TReportBand = std::vector<TReportItem*>;

// Three-way comparison by drawing order: 1 when A was drawn after B, -1 when before, 0 when equal.
int CompareOrder(const TReportItem* A, const TReportItem* B);

// Puts a band back into drawing order.
void SortByOrder(TReportBand& Band);

// How far below a line's first run another run may stand and still be on that line, µm.
inline constexpr std::int32_t LineTolerance = 20;

// Numbers the lines of Count runs sorted by Top (and, at equal Top, by Left): TopOf(i) is run i's
// Top, and SetLine(i, n) is called for every run in turn with its line n, from 0. A run is on the
// current line while its Top is less than the Top of the line's first run plus LineTolerance: the
// tolerance is measured from the first run, not from the run before. Returns the number of lines.
template <class TTopOf, class TSetLine>
std::int32_t NumberLines(std::size_t Count, TTopOf TopOf, TSetLine SetLine) {
  std::int32_t line = 0;
  std::size_t i = 0;
  while (i < Count) {
    const std::int64_t limit = static_cast<std::int64_t>(TopOf(i)) + LineTolerance;
    do {
      SetLine(i, line);
      ++i;
    } while (i < Count && TopOf(i) < limit);
    ++line;
  }
  return line;
}

// A run, its line and its place in the band it came from, in reading order.
struct TLineRun {
  TReportItem* Item;
  std::int32_t Line;
  std::size_t Index;
};
// The text runs of Band (other items are left out) in the order the by-line writers get them: by
// line from the top (NumberLines) and, within a line, by Left; runs with equal keys keep their
// order in Band. The items are not changed.
std::vector<TLineRun> RunsByLine(const TReportBand& Band);

}  // namespace velto
