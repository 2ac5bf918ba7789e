// The content stream of a PDF page: what each text run draws, as PDF operators. A run is drawn
// in three parts, in this order: its background (a filled rectangle, unless white), its text
// object, then its underline and strike-out (stroked lines). Each part is built by one function
// per group of operators, into one buffer that goes to the open stream once per run.
//
// Positions are whole points in the page's own coordinates (origin at the foot, y upward); every
// micrometre value is converted on its own, so that edges that meet in the report meet on the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/report_item.h"
#include "formats/pdf/pdf_fonts.h"
#include "formats/pdf/pdf_objects.h"

namespace velto {

class TPDFPageContent {
 public:
  // Writes into the stream that Objects holds open; Objects must outlive it.
  explicit TPDFPageContent(TPDFObjectWriter& Objects) : Objects(Objects) {}

  // A new page, HeightPt points high.
  void StartPage(std::int64_t HeightPt) { PageHeightPt = HeightPt; }
  // What the content stream shows of one run: its background, its text object, its rules. The
  // first line's baseline stands the face's ascent below the run's top, as in the captured box.
  // Pieces holds the run's lines when its text goes beyond Windows-1252, and is empty otherwise.
  void WriteRun(const TReportItem& Item, const TPageFont& Font, const TRunPieces& Pieces);

 private:
  // --- Text objects (BT ... ET) ---
  // The text object of a run of Windows-1252 text in standard font FontNo: its first line at X
  // points, its baseline at Baseline points from the page's foot, each further line TL below.
  void AppendTextObject(const TReportItem& Item, std::int32_t FontNo, std::int64_t X, std::int64_t Baseline);
  // The text object of a run beyond Windows-1252: each line at X points, the first baseline at
  // Baseline points from the page's foot, each piece in its embedded font.
  void AppendPiecesTextObject(const TReportItem& Item, const TRunPieces& Pieces, std::int64_t X,
                              std::int64_t Baseline);

  // --- Filled rectangles (q rg re f Q) ---
  // The run's background colour over the measured box of a run of one line, widened to the line
  // as set (TextLeft to TextRight, micrometres) where that reaches out of the box.
  void AppendBackground(const TReportItem& Item, std::int64_t TextLeft, std::int64_t TextRight);
  // The background of a run of several lines: a box for each line that is not empty, from Left
  // micrometres as wide as the line is set, in one piece.
  void AppendLineBackgrounds(const TReportItem& Item, const TPageFont& Font, const TRunPieces& Pieces,
                             std::int64_t Left);

  // --- Stroked lines (q RG w m l S Q) ---
  // The underline and strike-out of each line of the run (lines as the text object breaks them),
  // in the text's colour, from Left micrometres, the first line's baseline at Baseline points.
  void AppendRules(const TReportItem& Item, const TPageFont& Font, const TRunPieces& Pieces,
                   std::int64_t Left, std::int64_t Baseline);

  // How wide line N of a run is set, in micrometres: in its standard font or its embedded faces.
  static std::int64_t LineWidth(std::string_view Text, std::int64_t N, const TPageFont& Font,
                                const TRunPieces& Pieces);

  TPDFObjectWriter& Objects;
  std::int64_t PageHeightPt = 0;
  std::string Bytes;  // the run being drawn, each line with its CR LF; reused from run to run
};

}  // namespace velto
