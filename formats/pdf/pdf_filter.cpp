#include "formats/pdf/pdf_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/byte_cursor.h"
#include "core/text_helpers.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"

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

std::size_t TPDFFilter::PageFontOf(const TFont& Font) {
  for (std::size_t i = 0; i < PageFonts.size(); ++i)
    if (PageFonts[i].Font == &Font) return i;
  // The same font in another object: an engine may pass a copy with each run.
  for (std::size_t i = 0; i < PageFonts.size(); ++i)
    if (*PageFonts[i].Font == Font) return i;
  for (const TJobFont& f : JobFonts)
    if (f.Font == Font) {
      PageFonts.push_back(f.Found);
      PageFonts.back().Font = &Font;
      return PageFonts.size() - 1;
    }
  const TFontMetrics& metrics = GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  const TFontMetrics& shown =
      GetFontMetrics(ShownFace(metrics.Generic), Font.Size, Font.Bold(), Font.Italic());
  PageFonts.push_back({&Font, FontIndex(Font), &metrics, &shown});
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
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riText) RunFonts[i] = PageFontOf(*Band[i]->Font);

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
    if (Band[i]->ItemType == riText) WriteRun(*Band[i], PageFonts[RunFonts[i]]);
}

void TPDFFilter::WriteResources(std::int32_t ObjNo) {
  OpenObject(ObjNo);
  Write("<<");
  if (!FontObjects.empty()) {
    Line = "/Font << ";
    for (std::size_t n = 0; n < FontObjects.size(); ++n) {
      Line += "/F";
      AppendInt(Line, static_cast<std::int64_t>(n));
      Line += ' ';
      AppendRef(Line, FontObjects[n]);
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

void TPDFFilter::WriteRun(const TReportItem& Item, const TPageFont& Font) {
  // A reader sets the standard font a little wider or narrower than the run was measured: a run of
  // one line that is right-aligned or centred is moved so that it still ends at, or is centred in,
  // its measured box.
  // The engine's value is compared as it is, as the page images do: a system colour is never taken
  // for white.
  const bool background = Item.Color != clWhite;
  std::int64_t left = Item.TextLeft;
  if (background || Item.Alignment != taLeftJustify) {
    const std::string_view firstLine = std::string_view(Item.Text).substr(0, FirstLineOf(Item.Text).End);
    const std::int64_t shown = ShownMicrons(firstLine, Font);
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
        WriteLineBackgrounds(Item, Font, left);
    }
  }
  const std::int64_t baseline =
      PageHeightPt - PointsOf(std::int64_t{Item.Top} + PixelsToMicrons(Font.Metrics->Ascent));
  WriteTextObject(Item, Font.Number, PointsOf(left), baseline);
  if (Item.Font->Underline() || Item.Font->StrikeOut()) WriteRules(Item, Font, left, baseline);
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

void TPDFFilter::WriteLineBackgrounds(const TReportItem& Item, const TPageFont& Font, std::int64_t Left) {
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
    const std::int64_t right = PointsOf(Left + ShownMicrons(Text, Font));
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

void TPDFFilter::WriteRules(const TReportItem& Item, const TPageFont& Font, std::int64_t Left,
                            std::int64_t Baseline) {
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
      const std::int64_t x1 = PointsOf(Left + ShownMicrons(Text, Font));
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
    AppendInfoString(Line, Text);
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
  XRefEntries.Clear();
  TVeltoFilter::FinishJob();
}

}  // namespace velto
