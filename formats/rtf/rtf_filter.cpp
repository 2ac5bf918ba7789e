#include "formats/rtf/rtf_filter.h"

#include <algorithm>

#include "core/byte_cursor.h"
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
  Body.Clear();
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
  FontFormats.clear();
  BackgroundFormats.clear();
  MarginTop = MarginLeft = MarginRight = MarginBottom = MicronsToTwips(Margin);
  LastBottom = MarginTop;
}

void TRTFFilter::StartBand() { TVeltoFilter::StartBand(); }

std::size_t TRTFFilter::BackgroundFormatOf(TColor Color) {
  for (std::size_t i = 0; i < BackgroundFormats.size(); ++i)
    if (BackgroundFormats[i].Color == Color) return i;
  TBackgroundFormat& f = BackgroundFormats.emplace_back(TBackgroundFormat{Color, {}});
  if (Color != clWhite) {
    f.Part = "\\cb";
    f.Part += ColorIndex(Color);
    f.Part += ' ';
  }
  return BackgroundFormats.size() - 1;
}

std::size_t TRTFFilter::FontFormatOf(const TFont& Font, TColor Background, std::size_t& BackgroundFormat) {
  for (std::size_t i = 0; i < FontFormats.size(); ++i)
    if (FontFormats[i].Font == &Font) {
      BackgroundFormat = BackgroundFormatOf(Background);
      return i;
    }
  // The face before the background and the colour after it, as a run registers them.
  std::string head;
  if (Font.Name != DefaultFontName) {
    head = "\\f";
    head += FontIndex(Font.Name);
    head += ' ';
  }
  BackgroundFormat = BackgroundFormatOf(Background);
  std::string tail;
  if (Font.Color != clBlack && Font.Color != clWhite) {
    tail += "\\cf";
    tail += ColorIndex(Font.Color);
    tail += ' ';
  }
  if (Font.Size != DefaultFontSize) {
    tail += "\\fs";
    AppendInt(tail, 2 * static_cast<std::int64_t>(Font.Size));
    tail += ' ';
  }
  if (Font.Italic()) tail += "\\i ";
  if (Font.Bold()) tail += "\\b ";
  if (Font.Underline()) tail += "\\ul ";
  FontFormats.push_back({&Font, std::move(head), std::move(tail)});
  return FontFormats.size() - 1;
}

namespace {
// Room for the runs' texts with every character escaped.
constexpr std::size_t EscapedRoom(std::size_t Length) { return 2 * Length; }

void PutEscaped(TByteCursor& Out, std::string_view Text) {
  // The text between the characters that need a backslash goes in one piece.
  std::size_t from = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c != '\\' && c != '{' && c != '}') continue;
    Out.Put(Text.substr(from, i - from));
    Out.Put('\\');
    from = i;  // the character itself starts the next piece
  }
  Out.Put(Text.substr(from));
}
}  // namespace

void TRTFFilter::ProcessBand(TReportBand& Band) {
  if (Band.empty()) return;
  const std::int32_t lineTop = MicronsToTwips(Band.front()->Top);
  std::int32_t h = 0;
  // Room: the spacing paragraph, the line spacing and the paragraph mark, then for each run a tab
  // stop, "\tab ", its formatting, its escaped text and "\plain ".
  std::size_t room = 3 * MaxIntChars + 64;
  RunFormats.resize(Band.size());
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    h = std::max(h, MicronsToTwips(item.Height));
    TRunFormat& f = RunFormats[i];
    f.Font = FontFormatOf(*item.Font, item.Color, f.Background);
    room += MaxIntChars + 32 + EscapedRoom(item.Text.size());
  }
  for (const TRunFormat& f : RunFormats)
    room += FontFormats[f.Font].Head.size() + BackgroundFormats[f.Background].Part.size() +
            FontFormats[f.Font].Tail.size();

  TByteCursor s(Body.Room(room), room);
  // An empty paragraph exactly as high as the distance down to this line; none when it overlaps
  // the line before.
  if (lineTop >= LastBottom) {
    if (lineTop > LastBottom) {
      s.Put("\\pard\\sl-");
      s.Int(static_cast<std::int64_t>(lineTop) - LastBottom);
      s.Put("\\par \r\n");
    }
    LastBottom = lineTop + h;
  }

  // Paragraph prefix: exact line spacing, then one tab stop for every run right of the margin or
  // not left-aligned.
  bool prefix = false;
  if (h > 0) {
    s.Put("\\sl-");
    s.Int(h);
    prefix = true;
  }
  std::size_t firstTab = Band.size();
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    const std::int64_t x = static_cast<std::int64_t>(MicronsToTwips(item.Left)) - MarginLeft;
    const std::int64_t w = MicronsToTwips(item.Width);
    if (x <= 0 && item.Alignment == taLeftJustify) continue;
    if (firstTab == Band.size()) firstTab = i;
    prefix = true;
    if (item.Alignment == taRightJustify) {
      s.Put("\\tqr\\tx");
      s.Int(x + w);
    } else if (item.Alignment == taCenter) {
      s.Put("\\tqc\\tx");
      s.Int(x + w / 2);
    } else {
      s.Put("\\tx");
      s.Int(x);
    }
  }
  if (prefix) s.Put(' ');  // ends the last control word before the runs

  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    const TFontFormat& font = FontFormats[RunFormats[i].Font];
    const std::string& background = BackgroundFormats[RunFormats[i].Background].Part;
    if (i >= firstTab) s.Put("\\tab ");
    s.Put(font.Head);
    s.Put(background);
    s.Put(font.Tail);
    PutEscaped(s, item.Text);
    if (!font.Head.empty() || !background.empty() || !font.Tail.empty()) s.Put("\\plain ");
  }
  // A line of height 0 has no paragraph mark: its runs run on into the next paragraph.
  if (h > 0) s.Put("\\par \\pard \r\n");
  s.Close();
}

void TRTFFilter::FinishBand() { TVeltoFilter::FinishBand(); }

void TRTFFilter::FinishPage() {
  Body.Append("\\pard ");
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
  for (const std::string& piece : Body) Write(piece);
  Write("}\r\n");
  Body.Clear();
  Fonts.clear();
  Colors.clear();
  TVeltoFilter::FinishJob();
}

}  // namespace velto
