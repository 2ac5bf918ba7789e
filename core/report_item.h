// The captured text run, its kind, and the band: the list of runs handed to a writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velto/graphics.h>

namespace velto {

enum TReportItemType : std::uint8_t {
  riIgnore = 0,
  riText = 1,
  riImage = 2,
  riLine = 3,
  riShape = 4,
  riRTF = 5
};

// One text run of a page. Positions and sizes are micrometres from the page's top left corner.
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
  std::int32_t Order = 0;  // 1-based drawing order among the page's runs
};

// The runs of one line (or of a whole page) in the order the writer is to consider them. A band
// does not own its items and lives only for one ProcessBand call.
using TReportBand = std::vector<TReportItem*>;

// Three-way comparison by drawing order: 1 when A was drawn after B, -1 when before, 0 when equal.
int CompareOrder(const TReportItem* A, const TReportItem* B);

// Puts a band back into drawing order.
void SortByOrder(TReportBand& Band);

}  // namespace velto
