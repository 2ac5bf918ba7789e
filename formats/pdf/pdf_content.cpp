#include "formats/pdf/pdf_content.h"

#include <algorithm>
#include <limits>

#include "core/byte_cursor.h"
#include "formats/pdf/pdf_syntax.h"
#include "formats/pdf/text_lines.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"

namespace velto {

using namespace std::string_view_literals;

namespace {
// The slant given to a face that has no italic of its own: tan 12 degrees.
constexpr std::string_view SlantText = "0.21";
// The pen of a stroke that thickens a face that has no bold of its own, in ems.
constexpr double EmboldenPen = 0.03;

// A colour operator: the colour's three components, a space and Operator ("rg" fill, "RG" stroke).
void AppendColorOperator(std::string& Out, TColor Color, std::string_view Operator) {
  char operands[ColorChars];
  Out.append(operands, PutColor(operands, Color));
  (Out += ' ') += Operator;
  Out += "\r\n";
}

// A filled rectangle, "re f": its lower left corner, width and height in points.
void AppendFilledBox(std::string& Out, std::int64_t Left, std::int64_t Bottom, std::int64_t Width,
                     std::int64_t Height) {
  TByteCursor c(Out, 4 * MaxIntChars + 16);
  c.Int(Left);
  c.Put(' ');
  c.Int(Bottom);
  c.Put(' ');
  c.Int(Width);
  c.Put(' ');
  c.Int(Height);
  c.Put(" re f\r\n");
  c.Close();
}

// A pen's width in points, unrounded: micrometres as MicronsToPoints converts them.
double PenPoints(std::int32_t Microns) { return Microns / 1000.0 * 0.03937 * 72; }
// How long a dashed pen's dashes and gaps are, for its width in points.
constexpr double DashWidths = 3;
constexpr double ShortestDash = 1;
}  // namespace

std::int64_t PointsOf(std::int64_t Microns) {
  return MicronsToPoints(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      Microns, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

// --- A run ---------------------------------------------------------------------------------------

void TPDFPageContent::WriteRun(const TReportItem& Item, const TPageFont& Font, const TRunPieces& Pieces) {
  Bytes.clear();
  // A reader sets the standard font a little wider or narrower than the run was measured: a run of
  // one line that is right-aligned or centred is moved so that it still ends at, or is centred in,
  // its measured box.
  // The engine's value is compared as it is, as the page images do: a system colour is never taken
  // for white.
  const bool background = Item.Color != clWhite;
  std::int64_t left = Item.TextLeft;
  if (background || Item.Alignment != taLeftJustify) {
    const std::string_view firstLine = std::string_view(Item.Text).substr(0, FirstLineOf(Item.Text).End);
    const std::int64_t setWidth = LineWidth(firstLine, 0, Font, Pieces);
    if (firstLine.size() == Item.Text.size()) {
      if (Item.Alignment == taRightJustify)
        left = std::int64_t{Item.TextLeft} + Item.Width - setWidth;
      else if (Item.Alignment == taCenter)
        left = std::int64_t{Item.TextLeft} + Item.Width / 2 - setWidth / 2;
    }
    if (background) {
      OpenArtifact();
      if (firstLine.size() == Item.Text.size())
        AppendBackground(Item, left, left + setWidth);
      else
        AppendLineBackgrounds(Item, Font, Pieces, left);
      CloseMark();
    }
  }
  const std::int64_t baseline =
      PageHeightPt - PointsOf(std::int64_t{Item.Top} + PixelsToMicrons(Font.Metrics->Ascent));
  OpenMark();
  if (Pieces.empty())
    AppendTextObject(Item, Font.Number, PointsOf(left), baseline);
  else
    AppendPiecesTextObject(Item, Pieces, PointsOf(left), baseline);
  CloseMark();
  if (Item.Font->Underline() || Item.Font->StrikeOut()) {
    OpenArtifact();
    AppendRules(Item, Font, Pieces, left, baseline);
    CloseMark();
  }
  Objects.WriteStreamBytes(Bytes);
}

std::int64_t TPDFPageContent::LineWidth(std::string_view Text, std::int64_t N, const TPageFont& Font,
                                        const TRunPieces& Pieces) {
  if (Pieces.empty()) return StandardLineMicrons(Text, Font);
  return static_cast<std::size_t>(N) < Pieces.size()
             ? PieceLineMicrons(Pieces[static_cast<std::size_t>(N)], *Font.Font)
             : 0;
}

// --- Text objects (BT ... ET) --------------------------------------------------------------------

void TPDFPageContent::AppendTextObject(const TReportItem& Item, std::int32_t FontNo, std::int64_t X,
                                       std::int64_t Baseline) {
  // BT, [colour rg], Tf, TL, Td, the string and Tj, [black rg], ET. Most runs of a report take
  // this path, the one bench_pdf measures: the operators and numbers go through a cursor into
  // room made once, and the colours are formatted in place, which measured faster than an append
  // or a write per line.
  const TFont& font = *Item.Font;
  const bool coloured = font.Color != 0;
  {
    // Room: the colour, five numbers and 28 bytes of operators.
    TByteCursor s(Bytes, ColorChars + 5 * MaxIntChars + 32);
    s.Put("BT\r\n"sv);
    if (coloured) {
      char colour[ColorChars];
      s.Put(std::string_view(colour, static_cast<std::size_t>(PutColor(colour, font.Color) - colour)));
      s.Put(" rg\r\n"sv);
    }
    s.Put("/F"sv);
    s.Int(FontNo);
    s.Put(' ');
    s.Int(font.Size);
    s.Put(" Tf\r\n"sv);
    s.Int(static_cast<std::int64_t>(font.Size) + 2);
    s.Put(" TL\r\n"sv);
    s.Int(X);
    s.Put(' ');
    s.Int(Baseline);
    s.Put(" Td ("sv);
    s.Close();
  }
  AppendLiteralString(Bytes, Item.Text, TLineBreak::ShowNextLine);
  {
    TByteCursor s(Bytes, ColorChars + 32);  // black and 16 bytes of operators
    s.Put(") Tj \r\n"sv);
    // Black again after a coloured run.
    if (coloured) {
      char black[ColorChars];
      s.Put(std::string_view(black, static_cast<std::size_t>(PutColor(black, 0) - black)));
      s.Put(" rg\r\n"sv);
    }
    s.Put("ET\r\n"sv);
    s.Close();
  }
}

void TPDFPageContent::AppendPiecesTextObject(const TReportItem& Item, const TRunPieces& Pieces,
                                             std::int64_t X, std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const bool coloured = font.Color != 0;
  const bool embolden = std::any_of(Pieces.begin(), Pieces.end(), [](const TPieceLine& L) {
    return std::any_of(L.begin(), L.end(), [](const TPiece& P) { return P.Embolden; });
  });
  // The stroke that thickens a face without bold changes the pen and its colour: both are put
  // back by Q.
  if (embolden) Bytes += "q\r\n";
  Bytes += "BT\r\n";
  if (coloured) AppendColorOperator(Bytes, font.Color, "rg");
  if (embolden) {
    AppendColorOperator(Bytes, font.Color, "RG");
    AppendHundredths(Bytes, EmboldenPen * font.Size);
    Bytes += " w\r\n";
  }
  std::size_t current = std::numeric_limits<std::size_t>::max();
  bool stroked = false;
  for (std::size_t n = 0; n < Pieces.size(); ++n) {
    const std::int64_t y = Baseline - static_cast<std::int64_t>(n) * (font.Size + 2);
    double x = 0;  // points from the line's start
    bool slanted = false;
    for (std::size_t k = 0; k < Pieces[n].size(); ++k) {
      const TPiece& piece = Pieces[n][k];
      // Each line starts with a text matrix of its own; a piece slanted otherwise than the one
      // before it gets one at the point where the previous piece ended.
      if (k == 0 || piece.Slant != slanted) {
        Bytes += piece.Slant ? "1 0 " : "1 0 0 1 ";
        if (piece.Slant) (Bytes += SlantText) += " 1 ";
        if (k == 0) {
          AppendInt(Bytes, X);
        } else {
          AppendHundredths(Bytes, static_cast<double>(X) + x);
        }
        Bytes += ' ';
        AppendInt(Bytes, y);
        Bytes += " Tm\r\n";
        slanted = piece.Slant;
      }
      if (piece.FontNo != current) {
        Bytes += "/E";
        AppendInt(Bytes, static_cast<std::int64_t>(piece.FontNo));
        Bytes += ' ';
        AppendInt(Bytes, font.Size);
        Bytes += " Tf\r\n";
        current = piece.FontNo;
      }
      if (piece.Embolden != stroked) {
        Bytes += piece.Embolden ? "2 Tr\r\n" : "0 Tr\r\n";
        stroked = piece.Embolden;
      }
      Bytes += '<';
      for (std::uint16_t cid : piece.Cids) AppendHex4(Bytes, cid);
      Bytes += "> Tj\r\n";
      x += static_cast<double>(piece.Width) * font.Size / 1000;
    }
  }
  if (coloured) AppendColorOperator(Bytes, 0, "rg");
  Bytes += "ET\r\n";
  if (embolden) Bytes += "Q\r\n";
}

// --- Filled rectangles (q rg re f Q) -------------------------------------------------------------

void TPDFPageContent::AppendBackground(const TReportItem& Item, std::int64_t TextLeft,
                                       std::int64_t TextRight) {
  // The measured box, widened to the first line as set where that reaches out of it, so that no
  // letter stands off its background.
  const std::int64_t left = PointsOf(std::min<std::int64_t>(Item.TextLeft, TextLeft));
  const std::int64_t right = PointsOf(std::max(std::int64_t{Item.TextLeft} + Item.Width, TextRight));
  const std::int64_t top = PageHeightPt - PointsOf(Item.Top);
  const std::int64_t bottom = PageHeightPt - PointsOf(std::int64_t{Item.Top} + Item.Height);
  Bytes += "q\r\n";
  AppendColorOperator(Bytes, Item.Color, "rg");
  AppendFilledBox(Bytes, left, bottom, right - left, top - bottom);
  Bytes += "Q\r\n";
}

void TPDFPageContent::AppendLineBackgrounds(const TReportItem& Item, const TPageFont& Font,
                                            const TRunPieces& Pieces, std::int64_t Left) {
  // The measured box is one line high and as wide as the whole text measured on one line: each
  // line gets a box of its own instead, from Left as wide as the line is set and as high as the
  // measured box, reaching down to the next line, so that the lines stand on one background.
  const std::int64_t step = static_cast<std::int64_t>(Item.Font->Size) + 2;
  const std::int64_t top = PageHeightPt - PointsOf(Item.Top);
  const std::int64_t height = PointsOf(std::int64_t{Item.Top} + Item.Height) - PointsOf(Item.Top);
  const std::int64_t left = PointsOf(Left);
  Bytes += "q\r\n";
  AppendColorOperator(Bytes, Item.Color, "rg");
  ForEachTextLine(Item.Text, [&](std::string_view Text, std::int64_t n, bool Last) {
    const std::int64_t right = PointsOf(Left + LineWidth(Text, n, Font, Pieces));
    if (right <= left) return;  // an empty line
    const std::int64_t h = Last ? height : std::max(height, step);
    AppendFilledBox(Bytes, left, top - n * step - h, right - left, h);
  });
  Bytes += "Q\r\n";
}

// --- Stroked lines (q RG w m l S Q) --------------------------------------------------------------

void TPDFPageContent::AppendRules(const TReportItem& Item, const TPageFont& Font, const TRunPieces& Pieces,
                                  std::int64_t Left, std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const TFontMetrics& metrics = *Font.Metrics;
  const double size = font.Size;
  Bytes += "q\r\n";
  if (font.Color != 0) AppendColorOperator(Bytes, font.Color, "RG");
  // Each rule runs under or through every line that the text object shows, as wide as the line is
  // set.
  auto rules = [&](double Offset, double Thickness) {
    AppendHundredths(Bytes, Thickness * size);
    Bytes += " w\r\n";
    ForEachTextLine(Item.Text, [&](std::string_view Text, std::int64_t n, bool) {
      const std::int64_t x0 = PointsOf(Left);
      const std::int64_t x1 = PointsOf(Left + LineWidth(Text, n, Font, Pieces));
      const double y = static_cast<double>(Baseline - n * (font.Size + 2)) + Offset * size;
      AppendInt(Bytes, x0);
      Bytes += ' ';
      AppendHundredths(Bytes, y);
      Bytes += " m ";
      AppendInt(Bytes, x1);
      Bytes += ' ';
      AppendHundredths(Bytes, y);
      Bytes += " l S\r\n";
    });
  };
  if (font.Underline()) rules(-metrics.UnderlineOffset, metrics.UnderlineThickness);
  if (font.StrikeOut()) rules(metrics.StrikeOutOffset, metrics.StrikeOutThickness);
  Bytes += "Q\r\n";
}

}  // namespace velto

namespace velto {

// --- Lines and boxes (q RG w d m l S Q, q rg re f/S/B Q) ----------------------------------------

void TPDFPageContent::AppendPen(const TReportDrawing& Drawing) {
  AppendColorOperator(Bytes, Drawing.PenColor, "RG");
  const double width = PenPoints(Drawing.PenWidth);
  AppendHundredths(Bytes, width);
  Bytes += " w\r\n";
  if (Drawing.PenStyle == TPenStyle::psDash) {
    const double dash = std::max(DashWidths * width, ShortestDash);
    Bytes += '[';
    AppendHundredths(Bytes, dash);
    Bytes += ' ';
    AppendHundredths(Bytes, dash);
    Bytes += "] 0 d\r\n";
  }
}

void TPDFPageContent::WriteDrawing(const TReportItem& Item) {
  const TReportDrawing& d = *Item.Drawing;
  const bool fill = Item.ItemType == riShape && d.Fill != clNone;
  const bool stroke = d.PenWidth > 0 && d.PenColor != clNone;
  if (!fill && !stroke) return;
  Bytes.clear();
  OpenArtifact();
  Bytes += "q\r\n";
  if (fill) AppendColorOperator(Bytes, d.Fill, "rg");
  if (stroke) AppendPen(d);
  if (Item.ItemType == riLine) {
    // The ends as drawn, each coordinate converted on its own, as a run's are.
    AppendInt(Bytes, PointsOf(d.X1));
    Bytes += ' ';
    AppendInt(Bytes, PageHeightPt - PointsOf(d.Y1));
    Bytes += " m ";
    AppendInt(Bytes, PointsOf(d.X2));
    Bytes += ' ';
    AppendInt(Bytes, PageHeightPt - PointsOf(d.Y2));
    Bytes += " l S\r\n";
  } else {
    const std::int64_t left = PointsOf(d.X1), right = PointsOf(d.X2);
    const std::int64_t top = PageHeightPt - PointsOf(d.Y1), bottom = PageHeightPt - PointsOf(d.Y2);
    AppendInt(Bytes, left);
    Bytes += ' ';
    AppendInt(Bytes, bottom);
    Bytes += ' ';
    AppendInt(Bytes, right - left);
    Bytes += ' ';
    AppendInt(Bytes, top - bottom);
    Bytes += fill && stroke ? " re B\r\n" : fill ? " re f\r\n" : " re S\r\n";
  }
  Bytes += "Q\r\n";
  CloseMark();
  Objects.WriteStreamBytes(Bytes);
}

// --- Pictures (q cm Do Q) ------------------------------------------------------------------------

void TPDFPageContent::WritePicture(const TReportItem& Item, std::int32_t ImageNo, std::string_view Alt) {
  const TReportDrawing& d = *Item.Drawing;
  const std::int64_t left = PointsOf(d.X1), bottom = PageHeightPt - PointsOf(d.Y2);
  // The image fills the unit square: the matrix scales it to the box, at least a point a side so
  // that the matrix can be inverted.
  const std::int64_t width = std::max<std::int64_t>(1, PointsOf(d.X2) - left);
  const std::int64_t height = std::max<std::int64_t>(1, PageHeightPt - PointsOf(d.Y1) - bottom);
  Bytes.clear();
  if (Tagged) {
    // The figure's element holds the description.
    OpenMark();
  } else if (!Alt.empty()) {
    Bytes += "/Span << /Alt ";
    Bytes += Alt;
    Bytes += " >> BDC\r\n";
  }
  Bytes += "q\r\n";
  AppendInt(Bytes, width);
  Bytes += " 0 0 ";
  AppendInt(Bytes, height);
  Bytes += ' ';
  AppendInt(Bytes, left);
  Bytes += ' ';
  AppendInt(Bytes, bottom);
  Bytes += " cm\r\n/Im";
  AppendInt(Bytes, ImageNo);
  Bytes += " Do\r\nQ\r\n";
  if (Tagged)
    CloseMark();
  else if (!Alt.empty())
    Bytes += "EMC\r\n";
  Objects.WriteStreamBytes(Bytes);
}

// --- Marked content (BDC/BMC ... EMC) ------------------------------------------------------------

void TPDFPageContent::OpenMark() {
  if (!Tagged) return;
  if (MarkTag.empty() || MarkMcid < 0) return OpenArtifact();
  Bytes += '/';
  Bytes += MarkTag;
  Bytes += " << /MCID ";
  AppendInt(Bytes, MarkMcid);
  if (!MarkActualText.empty()) {
    Bytes += " /ActualText ";
    Bytes += MarkActualText;
  }
  Bytes += " >> BDC\r\n";
}

void TPDFPageContent::OpenArtifact() {
  if (Tagged) Bytes += "/Artifact BMC\r\n";
}

void TPDFPageContent::CloseMark() {
  if (Tagged) Bytes += "EMC\r\n";
}

}  // namespace velto
