#include "formats/rtf/rtf_drawings.h"

#include <algorithm>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/png_image.h"
#include "platform/classlib/units.h"
#include <velto/graphics.h>

namespace velto::rtf {

namespace {
// A shape's property: {\sp{\sn Name}{\sv Value}}.
void AppendProperty(std::string& Out, std::string_view Name, std::int64_t Value) {
  Out += "{\\sp{\\sn ";
  Out += Name;
  Out += "}{\\sv ";
  AppendInt(Out, Value);
  Out += "}}";
}

// A colour as shapes hold it: red in the lowest byte, then green and blue, as the resolved value.
std::int64_t ShapeColor(TColor Color) { return static_cast<std::int64_t>(ColorToRGB(Color)); }

// Micrometres to English Metric Units, in which shapes measure their lines: 36 to the micrometre.
std::int64_t MicronsToEmu(std::int32_t Microns) { return static_cast<std::int64_t>(Microns) * 36; }

void AppendPen(std::string& Out, const TReportDrawing& D) {
  AppendProperty(Out, "lineColor", ShapeColor(D.PenColor));
  AppendProperty(Out, "lineWidth", MicronsToEmu(D.PenWidth));
  if (D.PenStyle == TPenStyle::psDash) AppendProperty(Out, "lineDashing", 1);  // dashes
}
}  // namespace

namespace {
struct TTwipsRect {
  std::int32_t Left, Top, Right, Bottom;
};

// The rectangle a drawing spans on its page: a line's ends, which may run from the right upwards
// (the shape is then flipped), a box's or picture's corners.
TTwipsRect RectOf(const TReportDrawing& d) {
  const std::int32_t left = MicronsToTwips(std::min(d.X1, d.X2));
  const std::int32_t right = MicronsToTwips(std::max(d.X1, d.X2));
  const std::int32_t top = MicronsToTwips(std::min(d.Y1, d.Y2));
  const std::int32_t bottom = MicronsToTwips(std::max(d.Y1, d.Y2));
  return {left, top, right, bottom};
}

// The group's start of a shape placed on the page over the rectangle, with no wrapping, in front of
// the text or behind it, stacked in drawing order.
std::string ShapeStart(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom,
                       bool Behind, std::int32_t Order) {
  std::string s = "{\\shp{\\*\\shpinst\\shpleft";
  AppendInt(s, Left);
  s += "\\shptop";
  AppendInt(s, Top);
  s += "\\shpright";
  AppendInt(s, Right);
  s += "\\shpbottom";
  AppendInt(s, Bottom);
  s += "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt";
  s += Behind ? '1' : '0';
  s += "\\shpz";
  AppendInt(s, Order);
  return s;
}

// A PNG picture of one pixel of Color, which a picture frame stretches over its rectangle.
std::string PixelPicture(TColor Color) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(1, 1);
  bitmap.SetPixel(0, 0, Color);
  return TPNGImage().Compress(bitmap);
}

// A rectangle of one colour behind the text, as a picture frame of one pixel.
void AppendColorPicture(std::string& Out, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                        std::int32_t Bottom, std::int32_t Order, TColor Color) {
  // At least a twip each way, as the thinnest pen draws.
  Right = std::max(Right, Left + 1);
  Bottom = std::max(Bottom, Top + 1);
  static constexpr char hex[] = "0123456789abcdef";
  // LibreOffice sends a picture frame behind the text by \shpfblwtxt1 (a shape by fBehindDocument);
  // both are written, as for every drawing behind the text.
  Out += ShapeStart(Left, Top, Right, Bottom, true, Order);
  AppendProperty(Out, "shapeType", 75);
  AppendProperty(Out, "fBehindDocument", 1);
  AppendProperty(Out, "fFilled", 0);
  AppendProperty(Out, "fLine", 0);
  Out += "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw1\\pich1\\picwgoal";
  AppendInt(Out, Right - Left);
  Out += "\\pichgoal";
  AppendInt(Out, Bottom - Top);
  Out += "\r\n";
  // Its hex digits 64 bytes a line, as every picture's.
  const std::string bytes = PixelPicture(Color);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    Out += hex[b >> 4];
    Out += hex[b & 15];
    if ((i + 1) % 64 == 0 || i + 1 == bytes.size()) Out += "\r\n";
  }
  Out += "}}}}}";
}

// A line or box that goes behind the text, when it can be drawn as rectangles of one colour: its
// fill, and its pen as a band on each side (dashes drawn solid), or the band of a level or upright
// line. LibreOffice keeps a drawing shape behind the text only in a document's first paragraph, so
// on every later page it would cover the text drawn over it; a picture frame stays behind it
// wherever it is anchored. A sloping line stays a shape.
bool AppendBehindAsPictures(std::string& Out, const TShape& Shape) {
  const TReportDrawing& d = Shape.Drawing;
  if (Shape.Type == riLine && d.X1 != d.X2 && d.Y1 != d.Y2) return false;
  const auto [left, top, right, bottom] = RectOf(d);
  // The pen's band: as wide as the pen, centred on the line or edge.
  const std::int32_t pen = MicronsToTwips(d.PenWidth);
  const std::int32_t before = pen / 2, after = pen - pen / 2;
  if (Shape.Type == riLine) {
    if (d.Y1 == d.Y2)
      AppendColorPicture(Out, left, top - before, right, top + after, Shape.Order, d.PenColor);
    else
      AppendColorPicture(Out, left - before, top, left + after, bottom, Shape.Order, d.PenColor);
    return true;
  }
  if (d.Fill != clNone) AppendColorPicture(Out, left, top, right, bottom, Shape.Order, d.Fill);
  if (d.PenWidth > 0) {
    AppendColorPicture(Out, left - before, top - before, right + after, top + after, Shape.Order, d.PenColor);
    AppendColorPicture(Out, left - before, bottom - before, right + after, bottom + after, Shape.Order,
                       d.PenColor);
    AppendColorPicture(Out, left - before, top + after, left + after, bottom - before, Shape.Order,
                       d.PenColor);
    AppendColorPicture(Out, right - before, top + after, right + after, bottom - before, Shape.Order,
                       d.PenColor);
  }
  return true;
}
}  // namespace

void WriteShape(const TShape& Shape, const std::function<void(std::string_view)>& Out) {
  const TReportDrawing& d = Shape.Drawing;
  if (Shape.BehindText && Shape.Type != riImage) {
    std::string pictures;
    if (AppendBehindAsPictures(pictures, Shape)) {
      Out(pictures);
      return;
    }
  }
  const auto [left, top, right, bottom] = RectOf(d);
  std::string s = ShapeStart(left, top, right, bottom, Shape.BehindText, Shape.Order);
  // LibreOffice sends a shape behind the text by this property, not by \shpfblwtxt.
  const auto behind = [&] {
    if (Shape.BehindText) AppendProperty(s, "fBehindDocument", 1);
  };
  switch (Shape.Type) {
    case riLine:
      AppendProperty(s, "shapeType", 20);
      behind();
      if ((static_cast<std::int64_t>(d.X2) - d.X1) * (static_cast<std::int64_t>(d.Y2) - d.Y1) < 0)
        AppendProperty(s, "fFlipV", 1);
      AppendPen(s, d);
      break;
    case riShape:
      AppendProperty(s, "shapeType", 1);
      behind();
      if (d.Fill != clNone) {
        AppendProperty(s, "fillColor", ShapeColor(d.Fill));
        AppendProperty(s, "fFilled", 1);
      } else {
        AppendProperty(s, "fFilled", 0);
      }
      if (d.PenWidth > 0)
        AppendPen(s, d);
      else
        AppendProperty(s, "fLine", 0);
      break;
    default: {
      AppendProperty(s, "shapeType", 75);
      behind();
      AppendProperty(s, "fFilled", 0);
      AppendProperty(s, "fLine", 0);
      const TPicture& picture = d.Picture;
      s += "{\\sp{\\sn pib}{\\sv {\\pict";
      s += picture.Format() == TPictureFormat::pfPNG ? "\\pngblip" : "\\jpegblip";
      // The picture's own size in pixels, and the size it is shown at in twips.
      s += "\\picw";
      AppendInt(s, picture.PixelWidth());
      s += "\\pich";
      AppendInt(s, picture.PixelHeight());
      s += "\\picwgoal";
      AppendInt(s, right - left);
      s += "\\pichgoal";
      AppendInt(s, bottom - top);
      s += "\r\n";
      Out(s);
      s.clear();
      // The file's bytes as hex digits, 64 bytes a line, handed out some lines at a time.
      static constexpr char hex[] = "0123456789abcdef";
      constexpr std::size_t lineBytes = 64, block = 1024 * lineBytes;
      const std::string_view bytes = picture.Bytes();
      s.reserve(block * 2 + block / lineBytes * 2);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        s += hex[b >> 4];
        s += hex[b & 15];
        if ((i + 1) % lineBytes == 0 || i + 1 == bytes.size()) s += "\r\n";
        if ((i + 1) % block == 0) {
          Out(s);
          s.clear();
        }
      }
      s += "}}}";
    }
  }
  s += "}}";
  Out(s);
}

std::string PageBookmarkName(std::int32_t Page) {
  std::string name = "page";
  AppendInt(name, Page);
  return name;
}

std::string HyperlinkInstruction(const TLink& Link) {
  std::string s = "HYPERLINK ";
  if (!Link.IsWeb()) {
    // \l: a place in this document, the bookmark at the page's start.
    s += "\\\\l \"";
    s += PageBookmarkName(Link.TargetPage());
    s += '"';
    return s;
  }
  // A field's quoted argument ends at a quote and takes a backslash as an escape; the document
  // takes backslashes and braces as markup. Bytes beyond ASCII (UTF-8) go percent-encoded, as a
  // web address holds them, so that no code page comes into it.
  static constexpr char hex[] = "0123456789ABCDEF";
  s += '"';
  for (const char c : Link.WebAddress()) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || c == '"') {
      s += '%';
      s += hex[b >> 4];
      s += hex[b & 15];
    } else if (c == '\\') {
      s += "\\\\\\\\";
    } else {
      if (c == '{' || c == '}') s += '\\';
      s += c;
    }
  }
  s += '"';
  return s;
}

}  // namespace velto::rtf
