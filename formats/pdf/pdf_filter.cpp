#include "formats/pdf/pdf_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/byte_cursor.h"
#include "core/text_helpers.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"
#include <velto/exceptions.h>

namespace velto {

using namespace std::string_view_literals;

namespace {
// Ten digits of offset in a cross-reference entry.
constexpr std::int64_t MaxXRefOffset = 9'999'999'999;

// A reference to object ObjNo: "ObjNo 0 R".
void AppendRef(std::string& s, std::int32_t ObjNo) {
  AppendInt(s, ObjNo);
  s += " 0 R";
}

// A length in points with two decimals and a point, rounded: for the rules, whose offsets and
// thickness are fractions of the font size.
void AppendHundredths(std::string& s, double Points) {
  const std::int64_t hundredths = std::llround(Points * 100);
  const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
  if (hundredths < 0) s += '-';
  AppendInt(s, magnitude / 100);
  s += '.';
  AppendZeroPadded(s, magnitude % 100, 2);
}

void AppendHex4(std::string& s, std::uint32_t V) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) s += hex[(V >> shift) & 0xF];
}

// Appends UTF-8 Text as hexadecimal UTF-16BE, a surrogate pair for a character beyond U+FFFF.
void AppendUtf16Hex(std::string& s, std::string_view Text) {
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t c = NextCodePoint(Text, i);
    if (c > 0xFFFF) {
      AppendHex4(s, 0xD800 + ((c - 0x10000) >> 10));
      AppendHex4(s, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendHex4(s, c);
    }
  }
}

// The exact length of a point; MicronsToPoints keeps its rounded inches per millimetre.
constexpr double MicronsPerPoint = 25400.0 / 72;

// The face that shows a standard font's family on this machine, as a reader stands one in for it:
// the same widths as the standard font (URW's Nimbus faces, or Liberation's, through fontconfig).
std::string_view ShownFace(TGenericFamily Generic) {
  switch (Generic) {
    case TGenericFamily::Serif:
      return "Times";
    case TGenericFamily::Monospace:
      return "Courier";
    default:
      return "Helvetica";
  }
}

// MicronsToPoints of a sum that may leave the 32-bit range of positions.
std::int64_t PointsOf(std::int64_t Microns) {
  return MicronsToPoints(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      Microns, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

// The operands of "rg" for a colour, as ColorToPDF gives them: at most ColorChars bytes.
constexpr std::size_t ColorChars = 3 * 5 + 2;
char* PutColor(char* Out, TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t c = static_cast<std::int32_t>((rgb >> shift) & 0xFF);
    // c / 255 in thousandths, rounded; no value of c falls on a half.
    const std::int32_t thousandths = (c * 1000 + 127) / 255;
    if (shift) *Out++ = ' ';
    *Out++ = static_cast<char>('0' + thousandths / 1000);
    *Out++ = '.';
    *Out++ = static_cast<char>('0' + thousandths / 100 % 10);
    *Out++ = static_cast<char>('0' + thousandths / 10 % 10);
    *Out++ = static_cast<char>('0' + thousandths % 10);
  }
  return Out;
}

// Where the first line of Text ends and where the next one starts. A line ends at a CR, at an LF,
// or at a CR LF, which is one break; Next is npos when Text is one line.
struct TLineEnd {
  std::size_t End;
  std::size_t Next;
};
TLineEnd FirstLineOf(std::string_view Text) {
  std::size_t end = 0;
  while (end < Text.size() && Text[end] != '\r' && Text[end] != '\n') ++end;
  if (end == Text.size()) return {end, std::string_view::npos};
  const bool crlf = Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n';
  return {end, end + (crlf ? 2 : 1)};
}

// Calls Visit(line, n, last) for each line of Text, from n = 0, as the text object breaks them;
// last is true for the last line.
template <class F>
void ForEachLine(std::string_view Text, F&& Visit) {
  for (std::int64_t n = 0;; ++n) {
    const TLineEnd line = FirstLineOf(Text);
    const bool last = line.Next == std::string_view::npos;
    Visit(Text.substr(0, line.End), n, last);
    if (last) return;
    Text.remove_prefix(line.Next);
  }
}

// Today's local date as yyyymmdd.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string s;
  AppendZeroPadded(s, local.tm_year + 1900, 4);
  AppendZeroPadded(s, local.tm_mon + 1, 2);
  AppendZeroPadded(s, local.tm_mday, 2);
  return s;
}
}  // namespace

std::string_view TPDFFilter::StandardFont(TGenericFamily Generic, bool Bold, bool Italic) {
  // By family, then plain, bold, italic, bold italic.
  static constexpr std::string_view names[3][4] = {
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
  };
  return names[static_cast<int>(Generic)][(Bold ? 1 : 0) + (Italic ? 2 : 0)];
}

std::string TPDFFilter::FontFamily(const TFont& Font) {
  const TFontMetrics& metrics = GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  return std::string(StandardFont(metrics.Generic, Font.Bold(), Font.Italic()));
}

std::string TPDFFilter::ColorToPDF(TColor Color) {
  char operands[ColorChars];
  return std::string(operands, PutColor(operands, Color));
}

std::int32_t TPDFFilter::CountChar(std::string_view S, std::string_view C) {
  if (C.size() != 1) return 0;
  return static_cast<std::int32_t>(std::count(S.begin(), S.end(), C[0]));
}

void TPDFFilter::AppendLiteral(std::string& Out, std::string_view Text, TLineBreak Breaks) {
  static constexpr auto special = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\\()\r\n")) t[c] = true;
    return t;
  }();
  const bool show = Breaks == TLineBreak::ShowNextLine;
  // Each byte is replaced on its own, so nothing a replacement inserts is escaped again: the
  // parentheses of ") Tj T* (" stay as they are. Bytes between the special ones go in one append.
  std::size_t plain = 0;  // start of the bytes not yet appended
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (!special[static_cast<unsigned char>(c)]) continue;
    Out.append(Text.substr(plain, i - plain));
    plain = i + 1;
    if (c == '\r')
      Out += show ? ") Tj T* (" : "\\r";
    else if (c == '\n')
      // The LF of a CR LF belongs to the break the CR made.
      Out += !show ? "\\n" : i > 0 && Text[i - 1] == '\r' ? "" : ") Tj T* (";
    else
      (Out += '\\') += c;
  }
  Out.append(Text.substr(plain));
}

void TPDFFilter::AppendInfoString(std::string& Out, std::string_view Text) {
  if (std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    Out += '(';
    AppendLiteral(Out, Text, TLineBreak::Escape);
    Out += ')';
    return;
  }
  // Every character of Windows-1252 is one UTF-16 code unit.
  static constexpr char hex[] = "0123456789ABCDEF";
  Out.reserve(Out.size() + 6 + 4 * Text.size());
  Out += "<FEFF";
  for (char c : Text) {
    const char32_t u = Cp1252ToUnicode(static_cast<unsigned char>(c));
    for (int shift = 12; shift >= 0; shift -= 4) Out += hex[(u >> shift) & 0xF];
  }
  Out += '>';
}

void TPDFFilter::AppendUnicodeInfoString(std::string& Out, std::string_view Text) {
  Out += "<FEFF";
  AppendUtf16Hex(Out, Text);
  Out += '>';
}

std::string TPDFFilter::CrossRefLine(std::int64_t Offset, std::string_view FileName) {
  if (Offset < 0 || Offset > MaxXRefOffset)
    throw ERangeError("PDF file too large for its cross-reference table (byte offset " + IntToStr(Offset) +
                      " needs more than ten digits): " + std::string(FileName));
  std::string s;
  AppendZeroPadded(s, Offset, 10);
  s += " 00000 n";
  return s;
}

void TPDFFilter::Write(std::string_view S) {
  File->Write(S);
  File->Write("\r\n");
}

void TPDFFilter::OpenObject(std::int32_t ObjNo) {
  XRefEntries.Add(ObjNo, FilePos());
  std::string head = IntToStr(ObjNo);  // not Line, which callers may be building
  head += " 0 obj";
  Write(head);
}

void TPDFFilter::CloseObject() { Write("endobj"); }

void TPDFFilter::StartJob() {
  File.reset();  // an abandoned job's sink counts into the file that the base StartJob replaces
  TVeltoFilter::StartJob();
  File.emplace(*OutFile);
  GroupLines = false;
  PageNodes.clear();
  PageKids.clear();
  FontNames.clear();
  FontObjects.clear();
  JobFonts.clear();
  EmbeddedFonts.clear();
  EmbeddedFontOfFace.clear();
  XRefEntries.Clear();
  NextObjNo = FirstFreeObj;
  PagesPerNode = 10;
  PageCount = 0;
  Write("%PDF-1.2");
  WriteCatalog();
}

void TPDFFilter::WriteCatalog() {
  OpenObject(CatalogObj);
  Write("<< /Type /Catalog ");
  Write("/Pages 3 0 R >> ");
  CloseObject();
}

void TPDFFilter::StartPage() {
  TVeltoFilter::StartPage();
  PageFonts.clear();
  // A paper of less than a point (a tenth of a millimetre) still makes a page that readers open: a
  // media box without area is no page for them.
  PageHeightPt = std::max(1, MicronsToPoints(PageHeight));
  PageWidthPt = std::max(1, MicronsToPoints(PageWidth));
  if (PageCount % PagesPerNode == 0) PageNodes.push_back({NextObj(), PageKids.size()});
  ++PageCount;
  const std::int32_t page = NextObj();
  PageKids.push_back(page);
  // The page object; ProcessBand finishes it once the page's other numbers are known.
  OpenObject(page);
  Write("<< /Type /Page ");
  Line = "/Parent ";
  AppendRef(Line, PageNodes.back().ObjNo);
  Line += ' ';
  Write(Line);
}

std::int32_t TPDFFilter::FontIndex(const TFont& Font) {
  const std::string name = FontFamily(Font);
  for (std::size_t i = 0; i < FontNames.size(); ++i)
    if (SameText(FontNames[i], name)) return static_cast<std::int32_t>(i);
  FontNames.push_back(name);
  FontObjects.push_back(NextObj());
  return static_cast<std::int32_t>(FontNames.size() - 1);
}

std::size_t TPDFFilter::PageFontOf(const TFont& Font, bool Standard) {
  // The standard font is registered when a run first shows Windows-1252 text in it.
  auto found = [&](std::size_t i) {
    TPageFont& f = PageFonts[i];
    if (Standard && f.Number < 0) f.Number = JobFonts[f.Job].Found.Number = FontIndex(Font);
    return i;
  };
  for (std::size_t i = 0; i < PageFonts.size(); ++i)
    if (PageFonts[i].Font == &Font) return found(i);
  // The same font in another object: an engine may pass a copy with each run.
  for (std::size_t i = 0; i < PageFonts.size(); ++i)
    if (*PageFonts[i].Font == Font) return found(i);
  for (const TJobFont& f : JobFonts)
    if (f.Font == Font) {
      PageFonts.push_back(f.Found);
      PageFonts.back().Font = &Font;
      return found(PageFonts.size() - 1);
    }
  const TFontMetrics& metrics = GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  const TFontMetrics& shown =
      GetFontMetrics(ShownFace(metrics.Generic), Font.Size, Font.Bold(), Font.Italic());
  PageFonts.push_back({&Font, Standard ? FontIndex(Font) : -1, &metrics, &shown, JobFonts.size()});
  JobFonts.push_back({Font, PageFonts.back()});
  return PageFonts.size() - 1;
}

void TPDFFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  ContentsObj = NextObj();
  LengthObj = NextObj();
  ProcSetObj = NextObj();
  const std::int32_t resources = NextObj();
  SortByOrder(Band);
  // Every font of the page is registered before the resources that list them are written.
  RunFonts.assign(Band.size(), 0);
  RunLines.resize(Band.size());
  for (std::size_t i = 0; i < Band.size(); ++i) {
    RunLines[i].clear();
    if (Band[i]->ItemType != riText) continue;
    const bool wide = !Band[i]->Unicode.empty();
    RunFonts[i] = PageFontOf(*Band[i]->Font, !wide);
    if (wide) RunLines[i] = ShownLines(*Band[i], PageFonts[RunFonts[i]]);
  }

  // The rest of the page object.
  Line = "/MediaBox [0 0 ";
  AppendInt(Line, PageWidthPt);
  Line += ' ';
  AppendInt(Line, PageHeightPt);
  Line += "] ";
  Write(Line);
  Line = "/Resources ";
  AppendRef(Line, resources);
  Write(Line);
  Line = "/Contents ";
  AppendRef(Line, ContentsObj);
  Line += " >> ";
  Write(Line);
  CloseObject();

  WriteResources(resources);

  // The content stream, left open until FinishPage; its length follows in an object of its own.
  OpenObject(ContentsObj);
  Line = "<< /Length ";
  AppendRef(Line, LengthObj);
  Line += " >> ";
  Write(Line);
  Write("stream");
  StreamStart = FilePos();
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riText) WriteRun(*Band[i], PageFonts[RunFonts[i]], RunLines[i]);
}

void TPDFFilter::WriteResources(std::int32_t ObjNo) {
  OpenObject(ObjNo);
  Write("<<");
  if (!FontObjects.empty() || !EmbeddedFonts.empty()) {
    Line = "/Font << ";
    for (std::size_t n = 0; n < FontObjects.size(); ++n) {
      Line += "/F";
      AppendInt(Line, static_cast<std::int64_t>(n));
      Line += ' ';
      AppendRef(Line, FontObjects[n]);
      Line += ' ';
    }
    for (std::size_t n = 0; n < EmbeddedFonts.size(); ++n) {
      Line += "/E";
      AppendInt(Line, static_cast<std::int64_t>(n));
      Line += ' ';
      AppendRef(Line, EmbeddedFonts[n].FontObj);
      Line += ' ';
    }
    Line += ">>";
    Write(Line);
  }
  Line = "/ProcSet ";
  AppendRef(Line, ProcSetObj);
  Write(Line);
  Write(">>");
  CloseObject();
}

std::int64_t TPDFFilter::ShownMicrons(std::string_view Text, const TPageFont& Font) {
  double ems = 0;
  for (unsigned char c : Text) ems += Font.Shown->NaturalAdvance[c];
  return std::llround(ems * Font.Font->Size * MicronsPerPoint);
}

void TPDFFilter::WriteRun(const TReportItem& Item, const TPageFont& Font,
                          const std::vector<TShownLine>& Lines) {
  // A reader sets the standard font a little wider or narrower than the run was measured: a run of
  // one line that is right-aligned or centred is moved so that it still ends at, or is centred in,
  // its measured box.
  // The engine's value is compared as it is, as the page images do: a system colour is never taken
  // for white.
  const bool background = Item.Color != clWhite;
  std::int64_t left = Item.TextLeft;
  if (background || Item.Alignment != taLeftJustify) {
    const std::string_view firstLine = std::string_view(Item.Text).substr(0, FirstLineOf(Item.Text).End);
    const std::int64_t shown = LineWidth(firstLine, 0, Font, Lines);
    if (firstLine.size() == Item.Text.size()) {
      if (Item.Alignment == taRightJustify)
        left = std::int64_t{Item.TextLeft} + Item.Width - shown;
      else if (Item.Alignment == taCenter)
        left = std::int64_t{Item.TextLeft} + Item.Width / 2 - shown / 2;
    }
    if (background) {
      if (firstLine.size() == Item.Text.size())
        WriteBackground(Item, left, left + shown);
      else
        WriteLineBackgrounds(Item, Font, Lines, left);
    }
  }
  const std::int64_t baseline =
      PageHeightPt - PointsOf(std::int64_t{Item.Top} + PixelsToMicrons(Font.Metrics->Ascent));
  if (Item.Unicode.empty())
    WriteTextObject(Item, Font.Number, PointsOf(left), baseline);
  else
    WriteUnicodeTextObject(Item, Lines, PointsOf(left), baseline);
  if (Item.Font->Underline() || Item.Font->StrikeOut()) WriteRules(Item, Font, Lines, left, baseline);
}

std::int64_t TPDFFilter::LineWidth(std::string_view Text, std::int64_t N, const TPageFont& Font,
                                   const std::vector<TShownLine>& Lines) {
  if (Lines.empty()) return ShownMicrons(Text, Font);
  return static_cast<std::size_t>(N) < Lines.size()
             ? LineMicrons(Lines[static_cast<std::size_t>(N)], *Font.Font)
             : 0;
}
void TPDFFilter::WriteBackground(const TReportItem& Item, std::int64_t TextLeft, std::int64_t TextRight) {
  // The measured box, widened to the first line as set where that reaches out of it, so that no
  // letter stands off its background. Edges are converted one by one, so that boxes that meet in
  // the report meet on the page.
  const std::int64_t left = PointsOf(std::min<std::int64_t>(Item.TextLeft, TextLeft));
  const std::int64_t right = PointsOf(std::max(std::int64_t{Item.TextLeft} + Item.Width, TextRight));
  const std::int64_t top = PageHeightPt - PointsOf(Item.Top);
  const std::int64_t bottom = PageHeightPt - PointsOf(std::int64_t{Item.Top} + Item.Height);
  // "q", the colour, the rectangle and "Q" go out as one piece.
  Line.clear();
  TByteCursor c(Line, ColorChars + 4 * MaxIntChars + 32);
  c.Put("q\r\n");
  char colour[ColorChars];
  c.Put(std::string_view(colour, static_cast<std::size_t>(PutColor(colour, Item.Color) - colour)));
  c.Put(" rg\r\n");
  c.Int(left);
  c.Put(' ');
  c.Int(bottom);
  c.Put(' ');
  c.Int(right - left);
  c.Put(' ');
  c.Int(top - bottom);
  c.Put(" re f\r\nQ");
  c.Close();
  Write(Line);
}

void TPDFFilter::WriteLineBackgrounds(const TReportItem& Item, const TPageFont& Font,
                                      const std::vector<TShownLine>& Lines, std::int64_t Left) {
  // The measured box is one line high and as wide as the whole text measured on one line: each
  // line gets a box of its own instead, from Left as wide as the line is set and as high as the
  // measured box, reaching down to the next line, so that the lines stand on one background.
  const std::int64_t step = static_cast<std::int64_t>(Item.Font->Size) + 2;
  const std::int64_t top = PageHeightPt - PointsOf(Item.Top);
  const std::int64_t height = PointsOf(std::int64_t{Item.Top} + Item.Height) - PointsOf(Item.Top);
  const std::int64_t left = PointsOf(Left);
  char colour[ColorChars];
  Line = "q\r\n";
  Line.append(colour, static_cast<std::size_t>(PutColor(colour, Item.Color) - colour));
  Line += " rg";
  ForEachLine(Item.Text, [&](std::string_view Text, std::int64_t n, bool Last) {
    const std::int64_t right = PointsOf(Left + LineWidth(Text, n, Font, Lines));
    if (right <= left) return;  // an empty line
    const std::int64_t h = Last ? height : std::max(height, step);
    Line += "\r\n";
    AppendInt(Line, left);
    Line += ' ';
    AppendInt(Line, top - n * step - h);
    Line += ' ';
    AppendInt(Line, right - left);
    Line += ' ';
    AppendInt(Line, h);
    Line += " re f";
  });
  Line += "\r\nQ";
  Write(Line);
}

void TPDFFilter::WriteRules(const TReportItem& Item, const TPageFont& Font,
                            const std::vector<TShownLine>& Lines, std::int64_t Left, std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const TFontMetrics& metrics = *Font.Metrics;
  const double size = font.Size;
  Write("q");
  if (font.Color != 0) Write(ColorToPDF(font.Color) + " RG");
  // Each rule runs under or through every line that the text object shows, as wide as the line is
  // set.
  auto rules = [&](double Offset, double Thickness) {
    Line.clear();
    AppendHundredths(Line, Thickness * size);
    Line += " w";
    Write(Line);
    ForEachLine(Item.Text, [&](std::string_view Text, std::int64_t n, bool) {
      const std::int64_t x0 = PointsOf(Left);
      const std::int64_t x1 = PointsOf(Left + LineWidth(Text, n, Font, Lines));
      const double y = static_cast<double>(Baseline - n * (font.Size + 2)) + Offset * size;
      Line.clear();
      AppendInt(Line, x0);
      Line += ' ';
      AppendHundredths(Line, y);
      Line += " m ";
      AppendInt(Line, x1);
      Line += ' ';
      AppendHundredths(Line, y);
      Line += " l S";
      Write(Line);
    });
  };
  if (font.Underline()) rules(-metrics.UnderlineOffset, metrics.UnderlineThickness);
  if (font.StrikeOut()) rules(metrics.StrikeOutOffset, metrics.StrikeOutThickness);
  Write("Q");
}

void TPDFFilter::WriteTextObject(const TReportItem& Item, std::int32_t FontNo, std::int64_t X,
                                 std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const bool coloured = font.Color != 0;
  char colour[ColorChars], black[ColorChars];
  const std::string_view colourText(colour, coloured ? PutColor(colour, font.Color) - colour : 0);
  const std::string_view blackText(black, coloured ? PutColor(black, 0) - black : 0);
  // The object's lines, each with its CR LF, are gathered through a cursor and go to the file in
  // one write: line by line through Write, bench_pdf's 100 ledger pages take 4.8 ms instead of
  // 3.4 ms (Release, medians of nine runs). Its colours are formatted in place, not through
  // ColorToPDF's strings: with every run coloured the same pages take 4.4 ms instead of 5.7 ms.
  Line.clear();
  {
    // Room: the colour, five numbers and 28 bytes of operators.
    TByteCursor s(Line, ColorChars + 5 * MaxIntChars + 32);
    s.Put("BT\r\n"sv);
    if (coloured) {
      s.Put(colourText);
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
  AppendLiteral(Line, Item.Text, TLineBreak::ShowNextLine);
  {
    TByteCursor s(Line, ColorChars + 32);  // black and 16 bytes of operators
    s.Put(") Tj \r\n"sv);
    // Black again after a coloured run.
    if (coloured) {
      s.Put(blackText);
      s.Put(" rg\r\n"sv);
    }
    s.Put("ET\r\n"sv);
    s.Close();
  }
  File->Write(Line);
}

void TPDFFilter::FinishPage() {
  TVeltoFilter::FinishPage();
  // The stated length ends at the CR of the last line; its LF is the end of line before
  // "endstream".
  const std::int64_t length = FilePos() - StreamStart - 1;
  Write("endstream");
  CloseObject();
  WriteStreamLength(length);
  WriteProcSet();
}

void TPDFFilter::WriteStreamLength(std::int64_t Length) {
  OpenObject(LengthObj);
  Write(IntToStr(Length));
  CloseObject();
}

void TPDFFilter::WriteProcSet() {
  OpenObject(ProcSetObj);
  Write("[ /PDF /Text ] ");
  CloseObject();
}

void TPDFFilter::WriteFontObject(std::size_t FontNo) {
  OpenObject(FontObjects[FontNo]);
  Write("<< /Type /Font ");
  Write("/Subtype /Type1 ");
  Line = "/Name /F";
  AppendInt(Line, static_cast<std::int64_t>(FontNo));
  Line += ' ';
  Write(Line);
  Line = "/BaseFont /";
  Line += FontNames[FontNo];
  Line += ' ';
  Write(Line);
  Write("/Encoding /WinAnsiEncoding >>");
  CloseObject();
}

void TPDFFilter::WriteInfo() {
  // The host program may have changed the texts since the job began; they are read now.
  const TPDFFilterOptions& options = PDFFilterOptions();
  const std::string day = options.CreationDate.empty() ? Today() : options.CreationDate;
  auto entry = [this](std::string_view Head, std::string_view Text, std::string_view Tail = {}) {
    Line = Head;
    // A text beyond Windows-1252 goes as its UTF-16BE; one that fits as it always has.
    const TSplitText text = HostText(Text);
    if (text.Unicode.empty())
      AppendInfoString(Line, text.Cp1252);
    else
      AppendUnicodeInfoString(Line, text.Unicode);
    Line += Tail;
    Write(Line);
  };
  OpenObject(InfoObj);
  entry("<< /Creator ", options.Creator);
  entry("/CreationDate ", "D:" + day);
  entry("/Title ", options.Title);
  entry("/Author ", options.Author);
  Write("/Producer (TVeltoFilters)");
  entry("/Keywords ", options.Keywords);
  entry("/Subject ", options.Subject, " >>");
  CloseObject();
}

void TPDFFilter::WritePageTreeRoot() {
  OpenObject(PageTreeObj);
  Write("<< /Type /Pages ");
  Line = "/Kids [ ";
  for (const TPageNode& node : PageNodes) {
    AppendRef(Line, node.ObjNo);
    Line += ' ';
  }
  Line += " ] ";
  Write(Line);
  Line = "/Count ";
  AppendInt(Line, PageCount);
  Line += " >> ";
  Write(Line);
  CloseObject();
}

void TPDFFilter::WritePageNode(std::size_t NodeNo) {
  const TPageNode& node = PageNodes[NodeNo];
  const std::size_t end = NodeNo + 1 < PageNodes.size() ? PageNodes[NodeNo + 1].FirstKid : PageKids.size();
  OpenObject(node.ObjNo);
  Write("<< /Type /Pages ");
  // One space more before the first kid than between two.
  Line = "/Kids [ ";
  for (std::size_t k = node.FirstKid; k < end; ++k) {
    Line += ' ';
    AppendRef(Line, PageKids[k]);
  }
  Line += " ] ";
  Write(Line);
  Line = "/Count ";
  AppendInt(Line, static_cast<std::int64_t>(end - node.FirstKid));
  Line += ' ';
  Write(Line);
  Write("/Parent 3 0 R >> ");
  CloseObject();
}

void TPDFFilter::WriteCrossRef() {
  XRefPos = FilePos();
  const std::int64_t count = XRefEntries.Count();
  Write("xref");
  Write("0 " + IntToStr(count + 1));
  Write("0000000000 65535 f");
  // By number, not as text, so that numbers of seven digits and more keep their order.
  XRefEntries.ForEachInOrder(
      [this](std::int32_t, std::int64_t Offset) { Write(CrossRefLine(Offset, FileName)); });
  XRefCount = count;
}

void TPDFFilter::WriteTrailer() {
  Write("trailer");
  Write("<< /Root 1 0 R ");
  Write("/Info 2 0 R ");
  Write("/Size " + IntToStr(XRefCount + 1) + " >> ");
  Write("startxref");
  Write(IntToStr(XRefPos));
  File->Write("%%EOF");  // the last line has no line end
}

void TPDFFilter::FinishJob() {
  if (File) {
    for (std::size_t n = 0; n < FontNames.size(); ++n) WriteFontObject(n);
    // Every subset is made before the embedded fonts are written: a face that cannot be subset
    // fails the job before more of the file is written, and its name keeps what it had.
    std::vector<TFontSubset> subsets;
    for (const TEmbeddedFont& font : EmbeddedFonts) subsets.push_back(SubsetFace(font.Face, font.Glyphs));
    for (std::size_t n = 0; n < EmbeddedFonts.size(); ++n) WriteEmbeddedFont(n, subsets[n]);
    WriteInfo();
    WritePageTreeRoot();
    for (std::size_t n = 0; n < PageNodes.size(); ++n) WritePageNode(n);
    WriteCrossRef();
    WriteTrailer();
  }
  File.reset();
  PageNodes = {};
  PageKids = {};
  FontNames = {};
  FontObjects = {};
  EmbeddedFonts = {};
  EmbeddedFontOfFace = {};
  XRefEntries.Clear();
  TVeltoFilter::FinishJob();
}

// --- Runs beyond Windows-1252: embedded faces ------------------------------------------------

namespace {
// The slant given to a face that has no italic of its own: tan 12 degrees.
constexpr std::string_view SlantText = "0.21";
// The pen of a stroke that thickens a face that has no bold of its own, in ems.
constexpr double EmboldenPen = 0.03;

// Thousandths of an em, rounded, of an advance in ems.
std::int32_t Thousandths(double Ems) { return static_cast<std::int32_t>(std::lround(Ems * 1000)); }
}  // namespace

TFaceFile TPDFFilter::EmbeddedFaceFile(const TFontMetrics& Metrics) const { return FaceFileOf(Metrics); }

std::size_t TPDFFilter::EmbeddedFontOf(const TFontMetrics& Metrics) {
  const auto it = EmbeddedFontOfFace.find(Metrics.Face);
  if (it != EmbeddedFontOfFace.end()) return it->second;
  TEmbeddedFont font;
  font.Face = EmbeddedFaceFile(Metrics);
  // A face that cannot be read fails the export here, before its runs are written; the job is
  // abandoned, and the name of its file keeps what it had.
  font.Description = DescribeFace(font.Face);
  font.Generic = Metrics.Generic;
  font.FontObj = NextObj();
  font.DescendantObj = NextObj();
  font.DescriptorObj = NextObj();
  font.ProgramObj = NextObj();
  font.ToUnicodeObj = NextObj();
  if (font.Description.Outlines == TOutlineKind::TrueType) font.CidToGidObj = NextObj();
  EmbeddedFonts.push_back(std::move(font));
  EmbeddedFontOfFace.emplace(Metrics.Face, EmbeddedFonts.size() - 1);
  return EmbeddedFonts.size() - 1;
}

std::uint16_t TPDFFilter::CidOf(std::size_t FontNo, const TGlyphInfo& Glyph, char32_t CodePoint) {
  TEmbeddedFont& font = EmbeddedFonts[FontNo];
  const auto it = font.CidOfGlyph.find(Glyph.Index);
  if (it != font.CidOfGlyph.end()) return font.Cids[it->second].Cid;
  // TrueType glyphs are numbered from 1 in order of first use and found through the CIDToGIDMap;
  // CFF glyphs keep the CID of the face (a name-keyed CFF its glyph index), which the subset keeps.
  std::uint16_t cid = 0;
  if (Glyph.Index != 0) {
    if (font.Description.Outlines == TOutlineKind::TrueType) {
      if (font.Cids.size() >= 0xFFFF)
        throw Exception("Too many glyphs of font face " + font.Face.PostScriptName +
                        " for one PDF font: " + FileName);
      cid = static_cast<std::uint16_t>(font.Cids.size() + 1);
    } else if (font.Description.CidKeyed) {
      cid = Glyph.Index < font.Description.Cids.size() ? font.Description.Cids[Glyph.Index] : 0;
    } else {
      cid = static_cast<std::uint16_t>(std::min<std::uint32_t>(Glyph.Index, 0xFFFF));
    }
  }
  TCidGlyph entry;
  entry.Cid = cid;
  entry.Width = Thousandths(Glyph.NaturalAdvance);
  if (Glyph.Index != 0) AppendUtf8(entry.Text, CodePoint);
  font.CidOfGlyph.emplace(Glyph.Index, font.Cids.size());
  font.Glyphs.push_back(Glyph.Index);
  font.Cids.push_back(std::move(entry));
  return cid;
}

std::vector<TPDFFilter::TShownLine> TPDFFilter::ShownLines(const TReportItem& Item, const TPageFont& Font) {
  std::vector<TShownLine> lines;
  const bool italic = Item.Font->Italic(), bold = Item.Font->Bold();
  ForEachLine(Item.Unicode, [&](std::string_view Text, std::int64_t, bool) {
    TShownLine& line = lines.emplace_back();
    for (char32_t c : VisualOrder(Text)) {
      const TGlyphInfo& glyph = GlyphOf(*Font.Metrics, c);
      const std::size_t fontNo = EmbeddedFontOf(*glyph.Metrics);
      if (line.empty() || line.back().FontNo != fontNo) {
        const TEmbeddedFont& font = EmbeddedFonts[fontNo];
        TPiece piece;
        piece.FontNo = fontNo;
        piece.Slant = italic && !font.Face.Italic && !font.Description.Italic;
        piece.Embolden = bold && !font.Face.Bold;
        line.push_back(std::move(piece));
      }
      TPiece& piece = line.back();
      const std::uint16_t cid = CidOf(fontNo, glyph, c);
      piece.Cids.push_back(cid);
      piece.Width += EmbeddedFonts[fontNo].Cids[EmbeddedFonts[fontNo].CidOfGlyph[glyph.Index]].Width;
    }
  });
  return lines;
}

std::int64_t TPDFFilter::LineMicrons(const TShownLine& Line, const TFont& Font) {
  std::int64_t thousandths = 0;
  for (const TPiece& p : Line) thousandths += p.Width;
  return std::llround(static_cast<double>(thousandths) * Font.Size * MicronsPerPoint / 1000);
}

void TPDFFilter::WriteUnicodeTextObject(const TReportItem& Item, const std::vector<TShownLine>& Lines,
                                        std::int64_t X, std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const bool coloured = font.Color != 0;
  const bool embolden = std::any_of(Lines.begin(), Lines.end(), [](const TShownLine& L) {
    return std::any_of(L.begin(), L.end(), [](const TPiece& P) { return P.Embolden; });
  });
  Line.clear();
  // The stroke that thickens a face without bold changes the pen and its colour: both are put
  // back by Q.
  if (embolden) Line += "q\r\n";
  Line += "BT\r\n";
  if (coloured) (Line += ColorToPDF(font.Color)) += " rg\r\n";
  if (embolden) {
    Line += ColorToPDF(font.Color);
    Line += " RG\r\n";
    AppendHundredths(Line, EmboldenPen * font.Size);
    Line += " w\r\n";
  }
  std::size_t current = std::numeric_limits<std::size_t>::max();
  bool stroked = false;
  for (std::size_t n = 0; n < Lines.size(); ++n) {
    const std::int64_t y = Baseline - static_cast<std::int64_t>(n) * (font.Size + 2);
    double x = 0;  // points from the line's start
    bool slanted = false;
    for (std::size_t k = 0; k < Lines[n].size(); ++k) {
      const TPiece& piece = Lines[n][k];
      // Each line starts with a text matrix of its own; a piece slanted otherwise than the one
      // before it gets one at the point where the previous piece ended.
      if (k == 0 || piece.Slant != slanted) {
        Line += piece.Slant ? "1 0 " : "1 0 0 1 ";
        if (piece.Slant) (Line += SlantText) += " 1 ";
        if (k == 0) {
          AppendInt(Line, X);
        } else {
          AppendHundredths(Line, static_cast<double>(X) + x);
        }
        Line += ' ';
        AppendInt(Line, y);
        Line += " Tm\r\n";
        slanted = piece.Slant;
      }
      if (piece.FontNo != current) {
        Line += "/E";
        AppendInt(Line, static_cast<std::int64_t>(piece.FontNo));
        Line += ' ';
        AppendInt(Line, font.Size);
        Line += " Tf\r\n";
        current = piece.FontNo;
      }
      if (piece.Embolden != stroked) {
        Line += piece.Embolden ? "2 Tr\r\n" : "0 Tr\r\n";
        stroked = piece.Embolden;
      }
      Line += '<';
      for (std::uint16_t cid : piece.Cids) AppendHex4(Line, cid);
      Line += "> Tj\r\n";
      x += static_cast<double>(piece.Width) * font.Size / 1000;
    }
  }
  if (coloured) (Line += ColorToPDF(0)) += " rg\r\n";
  Line += "ET\r\n";
  if (embolden) Line += "Q\r\n";
  File->Write(Line);
}

std::string TPDFFilter::ToUnicodeCMap(std::span<const TCidGlyph> Glyphs) {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  std::vector<const TCidGlyph*> mapped;
  for (const TCidGlyph& g : Glyphs)
    if (!g.Text.empty()) mapped.push_back(&g);
  // At most a hundred entries to a block.
  for (std::size_t first = 0; first < mapped.size(); first += 100) {
    const std::size_t count = std::min<std::size_t>(100, mapped.size() - first);
    AppendInt(s, static_cast<std::int64_t>(count));
    s += " beginbfchar\n";
    for (std::size_t i = first; i < first + count; ++i) {
      s += '<';
      AppendHex4(s, mapped[i]->Cid);
      s += "> <";
      AppendUtf16Hex(s, mapped[i]->Text);
      s += ">\n";
    }
    s += "endbfchar\n";
  }
  s += "endcmap\n"
       "CMapName currentdict /CMap defineresource pop\n"
       "end\n"
       "end\n";
  return s;
}

std::string TPDFFilter::WidthsArray(std::span<const TCidGlyph> Glyphs) {
  std::string s = "[";
  for (std::size_t i = 0; i < Glyphs.size(); ++i) {
    if (i == 0 || Glyphs[i].Cid != Glyphs[i - 1].Cid + 1) {
      if (i) s += " ]";
      s += ' ';
      AppendInt(s, Glyphs[i].Cid);
      s += " [";
    }
    s += ' ';
    AppendInt(s, Glyphs[i].Width);
  }
  if (!Glyphs.empty()) s += " ]";
  s += " ]";
  return s;
}

std::string TPDFFilter::SubsetTag(std::string_view Name, std::span<const TCidGlyph> Glyphs) {
  // FNV-1a over the name and the CIDs.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&h](unsigned char B) {
    h ^= B;
    h *= 0x100000001b3ULL;
  };
  for (unsigned char c : Name) mix(c);
  for (const TCidGlyph& g : Glyphs) {
    mix(static_cast<unsigned char>(g.Cid >> 8));
    mix(static_cast<unsigned char>(g.Cid));
  }
  std::string tag(6, 'A');
  for (char& c : tag) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

void TPDFFilter::WriteStreamObject(std::int32_t ObjNo, std::string_view Extra, std::string_view Bytes) {
  OpenObject(ObjNo);
  Line = "<< /Length ";
  AppendInt(Line, static_cast<std::int64_t>(Bytes.size()));
  Line += Extra;
  Line += " >>";
  Write(Line);
  Write("stream");
  File->Write(Bytes);
  Write("");
  Write("endstream");
  CloseObject();
}

void TPDFFilter::AbandonJob() {
  File.reset();  // the sink over the job file goes first
  TVeltoFilter::AbandonJob();
}

void TPDFFilter::WriteEmbeddedFont(std::size_t FontNo, const TFontSubset& Subset) {
  const TEmbeddedFont& font = EmbeddedFonts[FontNo];
  const TFaceDescription& d = font.Description;
  const bool trueType = d.Outlines == TOutlineKind::TrueType;
  const TFontSubset& subset = Subset;

  // The glyphs in CID order, for the widths and the CMap.
  std::vector<std::size_t> order(font.Cids.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t A, std::size_t B) { return font.Cids[A].Cid < font.Cids[B].Cid; });
  std::vector<TCidGlyph> glyphs;
  glyphs.reserve(order.size());
  for (std::size_t i : order) glyphs.push_back(font.Cids[i]);

  std::string name = font.Face.PostScriptName;
  // A name is written as it is; characters that would end it are left out.
  std::erase_if(name, [](char c) {
    return c <= ' ' || c > '~' || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos;
  });
  if (name.empty()) name = "Embedded" + IntToStr(static_cast<std::int64_t>(FontNo));
  const std::string baseFont = "/" + SubsetTag(name, glyphs) + "+" + name;
  auto scaled = [&](int Units) {
    return static_cast<std::int64_t>(std::lround(Units * 1000.0 / d.UnitsPerEm));
  };

  // The Type 0 font.
  OpenObject(font.FontObj);
  Write("<< /Type /Font /Subtype /Type0 ");
  Write("/BaseFont " + baseFont + " ");
  Write("/Encoding /Identity-H ");
  Line = "/DescendantFonts [ ";
  AppendRef(Line, font.DescendantObj);
  Line += " ] ";
  Write(Line);
  Line = "/ToUnicode ";
  AppendRef(Line, font.ToUnicodeObj);
  Line += " >>";
  Write(Line);
  CloseObject();

  // Its CIDFont.
  OpenObject(font.DescendantObj);
  Write(trueType ? "<< /Type /Font /Subtype /CIDFontType2 " : "<< /Type /Font /Subtype /CIDFontType0 ");
  Write("/BaseFont " + baseFont + " ");
  Line = "/CIDSystemInfo << /Registry (";
  Line += trueType || !d.CidKeyed ? "Adobe" : d.Registry;
  Line += ") /Ordering (";
  Line += trueType || !d.CidKeyed ? "Identity" : d.Ordering;
  Line += ") /Supplement ";
  AppendInt(Line, trueType || !d.CidKeyed ? 0 : d.Supplement);
  Line += " >> ";
  Write(Line);
  Line = "/FontDescriptor ";
  AppendRef(Line, font.DescriptorObj);
  Line += ' ';
  Write(Line);
  Write("/W " + WidthsArray(glyphs) + " ");
  if (trueType) {
    Line = "/CIDToGIDMap ";
    AppendRef(Line, font.CidToGidObj);
    Line += ' ';
    Write(Line);
  }
  Write(">>");
  CloseObject();

  // The font descriptor.
  std::int64_t flags = 4;  // symbolic: glyphs beyond the standard Latin set
  if (d.FixedPitch) flags |= 1;
  if (font.Generic == TGenericFamily::Serif) flags |= 2;
  if (d.Italic || d.ItalicAngle != 0) flags |= 64;
  OpenObject(font.DescriptorObj);
  Write("<< /Type /FontDescriptor ");
  Write("/FontName " + baseFont + " ");
  Line = "/Flags ";
  AppendInt(Line, flags);
  Line += " /FontBBox [ ";
  for (int v : {d.XMin, d.YMin, d.XMax, d.YMax}) {
    AppendInt(Line, scaled(v));
    Line += ' ';
  }
  Line += "] ";
  Write(Line);
  Line = "/ItalicAngle ";
  AppendHundredths(Line, d.ItalicAngle);
  Line += " /Ascent ";
  AppendInt(Line, scaled(d.Ascent));
  Line += " /Descent ";
  AppendInt(Line, scaled(d.Descent));
  Line += " /CapHeight ";
  AppendInt(Line, scaled(d.CapHeight));
  // No face states its stems; they grow with its weight.
  Line += " /StemV ";
  AppendInt(Line, 10 + 220 * (std::clamp(d.WeightClass, 50, 950) - 50) / 900);
  Line += ' ';
  Write(Line);
  Line = trueType ? "/FontFile2 " : "/FontFile3 ";
  AppendRef(Line, font.ProgramObj);
  Line += " >>";
  Write(Line);
  CloseObject();

  // The font program: a TrueType file, or the bare CFF of a CIDFont.
  std::string extra;
  if (trueType) {
    extra = " /Length1 ";
    AppendInt(extra, static_cast<std::int64_t>(subset.Program.size()));
  } else {
    extra = " /Subtype /CIDFontType0C";
  }
  WriteStreamObject(font.ProgramObj, extra, subset.Program);

  WriteStreamObject(font.ToUnicodeObj, "", ToUnicodeCMap(glyphs));

  // Each CID's glyph in the TrueType subset, two bytes each, big-endian.
  if (trueType) {
    std::uint32_t maxCid = 0;
    for (const TCidGlyph& g : glyphs) maxCid = std::max<std::uint32_t>(maxCid, g.Cid);
    std::string map(2 * (maxCid + 1), '\0');
    for (std::size_t i = 0; i < font.Cids.size(); ++i) {
      const std::uint32_t gid = subset.NewGlyphs[i];
      map[2 * font.Cids[i].Cid] = static_cast<char>(gid >> 8);
      map[2 * font.Cids[i].Cid + 1] = static_cast<char>(gid & 0xFF);
    }
    WriteStreamObject(font.CidToGidObj, "", map);
  }
}

}  // namespace velto
