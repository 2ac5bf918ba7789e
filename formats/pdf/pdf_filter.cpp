#include "formats/pdf/pdf_filter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/byte_cursor.h"
#include "platform/classlib/number_format.h"
#include "core/text_helpers.h"
#include "platform/classlib/units.h"
#include "platform/classlib/exceptions.h"

namespace velto {

using namespace std::string_view_literals;

namespace {
// Ten digits of offset in a cross-reference entry.
constexpr std::int64_t MaxXRefOffset = 9'999'999'999;

// A reference to an object: its number and " 0 R ".
void AppendRef(std::string& s, std::string_view ObjNo) {
  s += ObjNo;
  s += " 0 R ";
}

// Whether Text holds a character that TextString changes.
bool NeedsTextString(std::string_view Text) {
  static constexpr auto special = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\\()\r\n")) t[c] = true;
    return t;
  }();
  for (unsigned char c : Text)
    if (special[c]) return true;
  return false;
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
  const TColor rgb = ColorToRGB(Color);
  std::string s;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t c = static_cast<std::int32_t>((rgb >> shift) & 0xFF);
    // c / 255 in thousandths, rounded; no value of c falls on a half.
    const std::int32_t thousandths = (c * 1000 + 127) / 255;
    if (shift) s += ' ';
    AppendInt(s, thousandths / 1000);
    s += '.';
    AppendZeroPadded(s, thousandths % 1000, 3);
  }
  return s;
}

std::int32_t TPDFFilter::CountChar(std::string_view S, std::string_view C) {
  if (C.size() != 1) return 0;
  return static_cast<std::int32_t>(std::count(S.begin(), S.end(), C[0]));
}

std::string TPDFFilter::TextString(std::string_view Text) {
  if (Text.find_first_of("\\()\r\n") == std::string_view::npos) return std::string(Text);
  // Each pass works on the result of the one before and never rescans what it inserted, so the
  // parentheses of ") Tj T* (" stay unescaped.
  std::string s = ReplaceAll(Text, "\\", "\\\\");
  s = ReplaceAll(s, "(", "\\(");
  s = ReplaceAll(s, ")", "\\)");
  s = ReplaceAll(s, "\r", ") Tj T* (");
  return ReplaceAll(s, "\n", "");
}

std::string TPDFFilter::InfoString(std::string_view Text) {
  if (Text.find_first_of("\\()\r\n") == std::string_view::npos) return std::string(Text);
  std::string s = ReplaceAll(Text, "\\", "\\\\");
  s = ReplaceAll(s, "(", "\\(");
  s = ReplaceAll(s, ")", "\\)");
  s = ReplaceAll(s, "\r", "\\r");
  return ReplaceAll(s, "\n", "\\n");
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
  TVeltoFilter::Write(S);
  TVeltoFilter::Write("\r\n");
  const std::int64_t n = static_cast<std::int64_t>(S.size()) + 2;
  FilePos += n;
  StreamSize += n;
}

std::string TPDFFilter::NextObj() { return IntToStr(NextObjNo++); }

void TPDFFilter::AddRef(std::string_view ObjNo) {
  std::int32_t n = 0;
  std::from_chars(ObjNo.data(), ObjNo.data() + ObjNo.size(), n);
  XRefEntries.Add(n, FilePos);
}

void TPDFFilter::StartJob() {
  TVeltoFilter::StartJob();
  GroupLines = false;
  PageNodes.clear();
  PageKids.clear();
  FontNames.clear();
  FontObjects.clear();
  XRefEntries.Clear();
  NextObjNo = 4;
  PagesPerNode = 10;
  FilePos = 0;
  PageCount = 0;
  LastColor = 0;
  LastColorText = ColorToPDF(0);
  BlackText = LastColorText;
  Write("%PDF-1.2");
  AddRef("1");
  Write("1 0 obj");
  Write("<< /Type /Catalog ");
  Write("/Pages 3 0 R >> ");
  Write("endobj");
}

void TPDFFilter::StartPage() {
  TVeltoFilter::StartPage();
  PageFonts.clear();
  PageHeightPt = MicronsToPoints(PageHeight);
  PageWidthPt = MicronsToPoints(PageWidth);
  if (PageCount % PagesPerNode == 0) PageNodes.push_back({NextObjNo++, PageKids.size()});
  ++PageCount;
  const std::string page = NextObj();
  PageKids.push_back(NextObjNo - 1);
  AddRef(page);
  Write(page + " 0 obj");
  Write("<< /Type /Page ");
  Line = "/Parent ";
  AppendRef(Line, IntToStr(PageNodes.back().ObjNo));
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
  const TFontMetrics& metrics = GetFontMetrics(Font.Name, Font.Size, Font.Bold(), Font.Italic());
  const TFontMetrics& shown =
      GetFontMetrics(ShownFace(metrics.Generic), Font.Size, Font.Bold(), Font.Italic());
  PageFonts.push_back({&Font, FontIndex(Font), &metrics, &shown});
  return PageFonts.size() - 1;
}

void TPDFFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  ContentsObj = NextObj();
  LengthObj = NextObj();
  ProcSetObj = NextObj();
  const std::string resources = NextObj();
  SortByOrder(Band);
  // Every font of the page is registered before the resources that list them are written.
  RunFonts.assign(Band.size(), 0);
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riText) RunFonts[i] = PageFontOf(*Band[i]->Font);

  // Rest of the page object.
  Line = "/MediaBox [0 0 ";
  AppendInt(Line, PageWidthPt);
  Line += ' ';
  AppendInt(Line, PageHeightPt);
  Line += "] ";
  Write(Line);
  Write("/Resources " + resources + " 0 R");
  Write("/Contents " + ContentsObj + " 0 R >> ");
  Write("endobj");

  // Resources: every font of the job so far, not only this page's.
  AddRef(resources);
  Write(resources + " 0 obj");
  Write("<<");
  if (!FontObjects.empty()) {
    Line = "/Font << ";
    for (std::size_t n = 0; n < FontObjects.size(); ++n) {
      Line += "/F";
      AppendInt(Line, static_cast<std::int64_t>(n));
      Line += ' ';
      AppendRef(Line, FontObjects[n]);
    }
    Line += ">>";
    Write(Line);
  }
  Write("/ProcSet " + ProcSetObj + " 0 R");
  Write(">>");
  Write("endobj");

  // Content stream; its length follows in an object of its own.
  AddRef(ContentsObj);
  Write(ContentsObj + " 0 obj");
  Write("<< /Length " + LengthObj + " 0 R >> ");
  Write("stream");
  StreamSize = 0;
  for (std::size_t i = 0; i < Band.size(); ++i)
    if (Band[i]->ItemType == riText) WriteRun(*Band[i], PageFonts[RunFonts[i]]);
}

std::int64_t TPDFFilter::ShownMicrons(std::string_view Text, const TPageFont& Font) {
  double ems = 0;
  for (unsigned char c : Text)
    if (c != '\n') ems += Font.Shown->NaturalAdvance[c];
  return std::llround(ems * Font.Font->Size * MicronsPerPoint);
}

void TPDFFilter::WriteRun(const TReportItem& Item, const TPageFont& Font) {
  // A reader sets the standard font a little wider or narrower than the run was measured: a run of
  // one line that is right-aligned or centred is moved so that it still ends at, or is centred in,
  // its measured box.
  const std::string_view firstLine = std::string_view(Item.Text).substr(0, Item.Text.find('\r'));
  const std::int64_t shown = ShownMicrons(firstLine, Font);
  std::int64_t left = Item.TextLeft;
  if (firstLine.size() == Item.Text.size()) {
    if (Item.Alignment == taRightJustify)
      left = std::int64_t{Item.TextLeft} + Item.Width - shown;
    else if (Item.Alignment == taCenter)
      left = std::int64_t{Item.TextLeft} + Item.Width / 2 - shown / 2;
  }
  // The engine's value is compared as it is, as the page images do: a system colour is never taken
  // for white.
  if (Item.Color != clWhite) WriteBackground(Item, left, left + shown);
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
  Write("q");
  Write(ColorToPDF(Item.Color) + " rg");
  Line.clear();
  AppendInt(Line, left);
  Line += ' ';
  AppendInt(Line, bottom);
  Line += ' ';
  AppendInt(Line, right - left);
  Line += ' ';
  AppendInt(Line, top - bottom);
  Line += " re f";
  Write(Line);
  Write("Q");
}

void TPDFFilter::WriteRules(const TReportItem& Item, const TPageFont& Font, std::int64_t Left,
                            std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const TFontMetrics& metrics = *Font.Metrics;
  const double size = font.Size;
  Write("q");
  if (font.Color != 0) Write(ColorToPDF(font.Color) + " RG");
  // Each rule runs under or through every line that the text object shows (a CR ends a line, an LF
  // is dropped), as wide as the line is set.
  auto rules = [&](double Offset, double Thickness) {
    Line.clear();
    AppendHundredths(Line, Thickness * size);
    Line += " w";
    Write(Line);
    std::string_view rest = Item.Text;
    for (std::int64_t n = 0;; ++n) {
      const std::size_t end = rest.find('\r');
      const std::int64_t x0 = PointsOf(Left);
      const std::int64_t x1 = PointsOf(Left + ShownMicrons(rest.substr(0, end), Font));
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
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  };
  if (font.Underline()) rules(-metrics.UnderlineOffset, metrics.UnderlineThickness);
  if (font.StrikeOut()) rules(metrics.StrikeOutOffset, metrics.StrikeOutThickness);
  Write("Q");
}

void TPDFFilter::WriteTextObject(const TReportItem& Item, std::int32_t FontNo, std::int64_t X,
                                 std::int64_t Baseline) {
  const TFont& font = *Item.Font;
  const bool coloured = font.Color != 0;
  if (coloured && font.Color != LastColor) {
    LastColor = font.Color;
    LastColorText = ColorToPDF(font.Color);
  }
  std::string_view text = Item.Text;
  if (NeedsTextString(text)) {
    Escaped = TextString(text);
    text = Escaped;
  }
  // The object's lines go out in one write, each ending in CR LF. Room: the text, both colours,
  // five numbers and under 64 bytes of operators.
  Line.clear();
  TByteCursor s(Line, text.size() + LastColorText.size() + BlackText.size() + 5 * MaxIntChars + 64);
  s.Put("BT\r\n"sv);
  if (coloured) {
    s.Put(LastColorText);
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
  s.Put(text);
  s.Put(") Tj \r\n"sv);
  if (coloured) {
    s.Put(BlackText);
    s.Put(" rg\r\n"sv);
  }
  s.Put("ET\r\n"sv);
  s.Close();
  // Write's line end is already there.
  TVeltoFilter::Write(Line);
  const auto n = static_cast<std::int64_t>(Line.size());
  FilePos += n;
  StreamSize += n;
}

void TPDFFilter::FinishPage() {
  TVeltoFilter::FinishPage();
  // The stated length ends at the CR of the last line; its LF is the end of line before
  // "endstream".
  const std::int64_t length = StreamSize - 1;
  Write("endstream");
  Write("endobj");
  AddRef(LengthObj);
  Write(LengthObj + " 0 obj");
  Write(IntToStr(length));
  Write("endobj");
  AddRef(ProcSetObj);
  Write(ProcSetObj + " 0 obj");
  Write("[ /PDF /Text ] ");
  Write("endobj");
}

void TPDFFilter::WriteFontTbl() {
  for (std::size_t n = 0; n < FontNames.size(); ++n) {
    const std::string& obj = FontObjects[n];
    AddRef(obj);
    Write(obj + " 0 obj");
    Write("<< /Type /Font ");
    Write("/Subtype /Type1 ");
    Write("/Name /F" + IntToStr(static_cast<std::int64_t>(n)) + " ");
    Write("/BaseFont /" + FontNames[n] + " ");
    Write("/Encoding /WinAnsiEncoding >>");
    Write("endobj");
  }
}

void TPDFFilter::WriteInfo() {
  // The host program may have changed the texts since the job began; they are read now.
  const TPDFFilterOptions& options = PDFFilterOptions();
  const std::string day = options.CreationDate.empty() ? Today() : options.CreationDate;
  AddRef("2");
  Write("2 0 obj");
  Write("<< /Creator (" + InfoString(options.Creator) + ")");
  Write("/CreationDate (D:" + InfoString(day) + ")");
  Write("/Title (" + InfoString(options.Title) + ")");
  Write("/Author (" + InfoString(options.Author) + ")");
  Write("/Producer (TVeltoFilters)");
  Write("/Keywords (" + InfoString(options.Keywords) + ")");
  Write("/Subject (" + InfoString(options.Subject) + ") >>");
  Write("endobj");
}

void TPDFFilter::WritePageTreeRoot() {
  AddRef("3");
  Write("3 0 obj");
  Write("<< /Type /Pages ");
  Line = "/Kids [ ";
  for (const TPageNode& node : PageNodes) AppendRef(Line, IntToStr(node.ObjNo));
  Line += " ] ";
  Write(Line);
  Write("/Count " + IntToStr(PageCount) + " >> ");
  Write("endobj");
}

void TPDFFilter::WritePageNodes() {
  for (std::size_t i = 0; i < PageNodes.size(); ++i) {
    const std::string node = IntToStr(PageNodes[i].ObjNo);
    const std::size_t first = PageNodes[i].FirstKid;
    const std::size_t end = i + 1 < PageNodes.size() ? PageNodes[i + 1].FirstKid : PageKids.size();
    AddRef(node);
    Write(node + " 0 obj");
    Write("<< /Type /Pages ");
    // The kids without their final space, after a space of their own.
    Line = "/Kids [  ";
    for (std::size_t k = first; k < end; ++k) AppendRef(Line, IntToStr(PageKids[k]));
    Line.pop_back();
    Line += " ] ";
    Write(Line);
    Write("/Count " + IntToStr(static_cast<std::int64_t>(end - first)) + " ");
    Write("/Parent 3 0 R >> ");
    Write("endobj");
  }
}

void TPDFFilter::WriteCrossRef() {
  XRefPos = FilePos;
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
  // The last line has no line end.
  TVeltoFilter::Write("%%EOF");
}

void TPDFFilter::FinishJob() {
  if (OutFile) {
    WriteFontTbl();
    WriteInfo();
    WritePageTreeRoot();
    WritePageNodes();
    WriteCrossRef();
    WriteTrailer();
  }
  PageNodes = {};
  PageKids = {};
  FontNames = {};
  FontObjects = {};
  XRefEntries.Clear();
  TVeltoFilter::FinishJob();
}

}  // namespace velto
