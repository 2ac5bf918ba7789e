#include "formats/rtf/rtf_filter.h"

#include <algorithm>

#include "core/number_format.h"
#include "core/text_helpers.h"
#include "core/units.h"

namespace velto {

namespace {
constexpr std::int32_t DefaultPaperWidth = 12240;   // twips: 8.5 inches
constexpr std::int32_t DefaultPaperHeight = 15840;  // twips: 11 inches
constexpr std::int32_t Margin = 2500;               // µm
}  // namespace

std::string TRTFFilter::FontIndex(std::string_view Name) {
  auto found =
      std::find_if(Fonts.begin(), Fonts.end(), [&](const std::string& f) { return SameText(f, Name); });
  if (found == Fonts.end()) found = Fonts.insert(Fonts.end(), std::string(Name));
  return IntToStr(found - Fonts.begin());
}

std::string TRTFFilter::ColorIndex(TColor Color) {
  std::string key = ColorToKey(Color);
  auto found = std::find(Colors.begin(), Colors.end(), key);
  if (found == Colors.end()) found = Colors.insert(Colors.end(), std::move(key));
  return IntToStr(found - Colors.begin() + 1);
}

std::string TRTFFilter::ColorToKey(TColor Color) {
  TColor rgb = ColorToRGB(Color);
  std::string key;
  for (int shift : {0, 8, 16}) AppendZeroPadded(key, (rgb >> shift) & 0xFF, 3);
  return key;
}

void TRTFFilter::AppendEscaped(std::string& Out, std::string_view Text) {
  // The text between the characters that need a backslash goes in one piece.
  std::size_t from = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c != '\\' && c != '{' && c != '}') continue;
    Out.append(Text.data() + from, i - from);
    Out += '\\';
    from = i;  // the character itself starts the next piece
  }
  Out.append(Text.data() + from, Text.size() - from);
}

std::string TRTFFilter::FontTableName(std::string_view Name) {
  std::string name;
  for (char c : Name)
    if (c != ';') name += c;
  std::string escaped;
  AppendEscaped(escaped, name);
  return escaped;
}

std::string TRTFFilter::PaperSize(std::int32_t Width, std::int32_t Height) {
  std::string s;
  if (Width != DefaultPaperWidth) {
    s += "\\paperw";
    AppendInt(s, Width);
  }
  if (Height != DefaultPaperHeight) {
    s += "\\paperh";
    AppendInt(s, Height);
  }
  return s;
}

void TRTFFilter::StartJob() {
  TVeltoFilter::StartJob();
  Fonts.clear();
  Colors.clear();
  DefaultFontName = "Times New Roman";
  DefaultFontSize = 12;
  FontIndex(DefaultFontName);  // font 0
  ColorIndex(clBlack);         // colour 1
  Write("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720");
}

void TRTFFilter::StartPage() {
  TVeltoFilter::StartPage();
  MarginTop = MarginLeft = MarginRight = MarginBottom = MicronsToTwips(Margin);
  LastBottom = MarginTop;
}

void TRTFFilter::StartBand() { TVeltoFilter::StartBand(); }

void TRTFFilter::ProcessBand(TReportBand& Band) {
  if (Band.empty()) return;
  std::string& s = Line;
  s.clear();
  const std::int32_t lineTop = MicronsToTwips(Band.front()->Top);
  std::int32_t h = 0;
  for (const TReportItem* item : Band) h = std::max(h, MicronsToTwips(item->Height));

  // An empty paragraph exactly as high as the distance down to this line; none when it overlaps
  // the line before.
  if (lineTop >= LastBottom) {
    if (lineTop > LastBottom) {
      s += "\\pard\\sl-";
      AppendInt(s, static_cast<std::int64_t>(lineTop) - LastBottom);
      s += "\\par \r\n";
    }
    LastBottom = lineTop + h;
  }

  // Paragraph prefix: exact line spacing, then one tab stop for every run right of the margin or
  // not left-aligned.
  std::size_t prefixStart = s.size();
  if (h > 0) {
    s += "\\sl-";
    AppendInt(s, h);
  }
  std::size_t firstTab = Band.size();
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    const std::int64_t x = static_cast<std::int64_t>(MicronsToTwips(item.Left)) - MarginLeft;
    const std::int64_t w = MicronsToTwips(item.Width);
    if (x <= 0 && item.Alignment == taLeftJustify) continue;
    if (firstTab == Band.size()) firstTab = i;
    if (item.Alignment == taRightJustify) {
      s += "\\tqr\\tx";
      AppendInt(s, x + w);
    } else if (item.Alignment == taCenter) {
      s += "\\tqc\\tx";
      AppendInt(s, x + w / 2);
    } else {
      s += "\\tx";
      AppendInt(s, x);
    }
  }
  if (s.size() > prefixStart) s += ' ';  // ends the last control word before the runs

  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    const TFont& font = *item.Font;
    bool formatted = false;
    if (i >= firstTab) s += "\\tab ";
    if (font.Name != DefaultFontName) {
      s += "\\f";
      s += FontIndex(font.Name);
      s += ' ';
      formatted = true;
    }
    if (item.Color != clWhite) {
      s += "\\cb";
      s += ColorIndex(item.Color);
      s += ' ';
      formatted = true;
    }
    if (font.Color != clBlack && font.Color != clWhite) {
      s += "\\cf";
      s += ColorIndex(font.Color);
      s += ' ';
      formatted = true;
    }
    if (font.Size != DefaultFontSize) {
      s += "\\fs";
      AppendInt(s, 2 * static_cast<std::int64_t>(font.Size));
      s += ' ';
      formatted = true;
    }
    if (font.Italic()) {
      s += "\\i ";
      formatted = true;
    }
    if (font.Bold()) {
      s += "\\b ";
      formatted = true;
    }
    if (font.Underline()) {
      s += "\\ul ";
      formatted = true;
    }
    AppendEscaped(s, item.Text);
    if (formatted) s += "\\plain ";
  }
  // A line of height 0 has no paragraph mark: its runs run on into the next paragraph.
  if (h > 0) s += "\\par \\pard \r\n";
  Stream(s);
}

void TRTFFilter::FinishBand() { TVeltoFilter::FinishBand(); }

void TRTFFilter::FinishPage() {
  Stream("\\pard ");
  TVeltoFilter::FinishPage();
}

void TRTFFilter::WriteFontTbl() {
  std::string s = "{\\fonttbl";
  for (std::size_t i = 0; i < Fonts.size(); ++i) {
    s += "{\\f";
    AppendInt(s, static_cast<std::int64_t>(i));
    s += "\\fnil ";
    s += FontTableName(Fonts[i]);
    s += ";}";
  }
  s += "}";
  Write(s);
}

void TRTFFilter::WriteColorTbl() {
  std::string s = "{\\colortbl;";
  for (const std::string& key : Colors) {
    s += "\\red";
    s.append(key, 0, 3);
    s += "\\green";
    s.append(key, 3, 3);
    s += "\\blue";
    s.append(key, 6, 3);
    s += ";";
  }
  s += "}";
  Write(s);
}

void TRTFFilter::FinishJob() {
  WriteFontTbl();
  WriteColorTbl();
  Write(PaperSize(MicronsToTwips(PageWidth), MicronsToTwips(PageHeight)));
  std::string margins = "\\margl";
  AppendInt(margins, MarginLeft);
  margins += "\\margr";
  AppendInt(margins, MarginRight);
  margins += "\\margt";
  AppendInt(margins, MarginTop);
  margins += "\\margb";
  AppendInt(margins, MarginBottom);
  margins += "\r\n";
  Write(margins);
  Write(Buffer->Bytes());
  Write("}\r\n");
  Fonts.clear();
  Colors.clear();
  TVeltoFilter::FinishJob();
}

}  // namespace velto
