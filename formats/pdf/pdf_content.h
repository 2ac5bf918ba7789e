// The content stream of a PDF page: what each text run, line, box and picture draws, as PDF
// operators, in the order the report drew them, so that what is drawn later covers what came
// before. A run is drawn in three parts, in this order: its background (a filled rectangle, unless
// white), its text object, then its underline and strike-out (stroked lines). A line, a box and a
// picture are each drawn in a graphics state of their own (q ... Q), so that their pens and colours
// never reach the text. Each part is built by one function per group of operators, into one buffer
// that goes to the open stream once per item.
//
// A line's or a border's pen is as wide as the report says, to a hundredth of a point; a dashed
// pen draws dashes and gaps three times its width long (at least a point each), and lines end
// square at their ends (butt caps, the graphics state's own). A box's border is centred on its
// edge.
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

// MicronsToPoints of a length or a sum that may leave the 32-bit range of positions.
std::int64_t PointsOf(std::int64_t Microns);

class TPDFPageContent {
 public:
  // Writes into the stream that Objects holds open; Objects must outlive it.
  explicit TPDFPageContent(TPDFObjectWriter& Objects) : Objects(Objects) {}

  // A new page, HeightPt points high.
  void StartPage(std::int64_t HeightPt) { PageHeightPt = HeightPt; }
  // What the content stream shows of one run: its background, its text object, its rules. The
  // first line's baseline stands the face's ascent below the run's top, as in the captured box.
  // Pieces holds the run's lines when it is drawn in embedded faces (its text goes beyond
  // Windows-1252, or every font is embedded), and is empty when it is drawn in its standard font.
  void WriteRun(const TReportItem& Item, const TPageFont& Font, const TRunPieces& Pieces);
  // A line (riLine) or a box (riShape): its stroke, or its fill and border.
  void WriteDrawing(const TReportItem& Item);
  // A picture (riImage): image /ImImageNo of the page's resources, scaled to fill its box. Alt, a
  // PDF string, is its description for readers that cannot show it: a marked-content sequence
  // with that alternate text holds the picture; empty for none.
  void WritePicture(const TReportItem& Item, std::int32_t ImageNo, std::string_view Alt = {});

  // A tagged file's marks (pdf_structure.h): once set, each item's content is marked as what
  // MarkNext named before it, and a run's background and rules as artifacts. Untagged, nothing is
  // marked (a described picture keeps its alternate text).
  void SetTagged(bool Value) { Tagged = Value; }
  // The next item's content is marked content number Mcid tagged Tag, with ActualText (a PDF
  // string, or empty for none) as what it says, or an artifact when Tag is empty. The texts must
  // live until the item is written.
  void MarkNext(std::string_view Tag, std::int32_t Mcid, std::string_view ActualText = {}) {
    MarkTag = Tag;
    MarkMcid = Mcid;
    MarkActualText = ActualText;
  }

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

  // --- Lines and boxes (q RG w d m l S Q, q rg re f/S/B Q) ---
  // The pen of a line or a border: its colour, its width and, when dashed, its dashes.
  void AppendPen(const TReportDrawing& Drawing);

  // How wide line N of a run is set, in micrometres: in its standard font or its embedded faces.
  static std::int64_t LineWidth(std::string_view Text, std::int64_t N, const TPageFont& Font,
                                const TRunPieces& Pieces);

  // --- Marked content (BDC/BMC ... EMC), tagged files only ---
  // Opens the next item's marked content as MarkNext named it; CloseMark ends it.
  void OpenMark();
  // Opens an artifact; CloseMark ends it.
  void OpenArtifact();
  void CloseMark();

  TPDFObjectWriter& Objects;
  bool Tagged = false;
  std::string_view MarkTag;
  std::int32_t MarkMcid = -1;
  std::string_view MarkActualText;
  std::int64_t PageHeightPt = 0;
  std::string Bytes;  // the run being drawn, each line with its CR LF; reused from run to run
};

}  // namespace velto
