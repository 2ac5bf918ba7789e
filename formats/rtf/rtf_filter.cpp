#include "formats/rtf/rtf_filter.h"

#include <algorithm>
#include <limits>

#include "core/byte_cursor.h"
#include "core/text_helpers.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/text_routines.h"
#include "platform/classlib/units.h"

namespace velto {

namespace {
constexpr std::int32_t DefaultPaperWidth = 12240;   // twips: 8.5 inches
constexpr std::int32_t DefaultPaperHeight = 15840;  // twips: 11 inches
constexpr std::int32_t Margin = 2500;               // µm
}  // namespace

std::int32_t TRTFFilter::FontIndex(std::string_view Name) {
  const auto [at, added] = FontNumbers.try_emplace(UpperCase(Name), static_cast<std::int32_t>(Fonts.size()));
  if (added) Fonts.emplace_back(Name);
  return at->second;
}

std::int32_t TRTFFilter::ColorIndex(TColor Color) {
  const TColor rgb = ColorToRGB(Color);
  const auto [at, added] = ColorNumbers.try_emplace(rgb, static_cast<std::int32_t>(Colors.size()));
  if (added) Colors.push_back(rgb);
  return at->second + 1;
}

namespace {
// A control byte of a text goes as its \'hh: raw, a reader takes it for nothing or for markup.
bool IsTextControl(char C) { return static_cast<unsigned char>(C) < 0x20 && C != '\r' && C != '\n'; }
bool NeedsEscape(char C) {
  return C == '\\' || C == '{' || C == '}' || C == '\r' || C == '\n' || IsTextControl(C);
}
}  // namespace

std::size_t TRTFFilter::EscapedRoom(std::string_view Text, std::size_t LineStartSize) {
  // A backslash or brace takes one byte more, a control byte three more, a line break at most
  // "\line " and LineStart for one byte.
  std::size_t room = Text.size();
  for (char c : Text)
    if (NeedsEscape(c)) room += 5 + LineStartSize;
  return room;
}

void TRTFFilter::Escape(TByteCursor& Out, std::string_view Text, std::string_view LineStart) {
  // The text between the characters that need escaping goes in one piece.
  std::size_t from = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (!NeedsEscape(c)) continue;
    Out.Put(Text.substr(from, i - from));
    if (c == '\r' || c == '\n') {
      Out.Put("\\line ");
      Out.Put(LineStart);
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;  // CR LF is one break
      from = i + 1;
    } else if (IsTextControl(c)) {
      static constexpr char hex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(c);
      Out.Put("\\'");
      Out.Put(hex[byte >> 4]);
      Out.Put(hex[byte & 15]);
      from = i + 1;
    } else {
      Out.Put('\\');
      from = i;  // the character itself starts the next piece
    }
  }
  Out.Put(Text.substr(from));
}

namespace {
// Appends the \uN? of each UTF-16 unit of CodePoint.
template <class TPut>
void PutUnicodeEscape(char32_t CodePoint, TPut&& Put) {
  auto unit = [&](std::uint32_t U) {
    Put("\\u");
    char digits[MaxIntChars];
    char* end = PutInt(digits, static_cast<std::int16_t>(static_cast<std::uint16_t>(U)));
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    Put("?");
  };
  if (CodePoint < 0x10000) {
    unit(CodePoint);
  } else {
    const std::uint32_t v = CodePoint - 0x10000;
    unit(0xD800 + (v >> 10));
    unit(0xDC00 + (v & 0x3FF));
  }
}
}  // namespace

std::size_t TRTFFilter::EscapedRoomUtf8(std::string_view Text, std::size_t LineStartSize) {
  // A character beyond Windows-1252 takes two or more bytes, and at most 9 bytes ("\u-12345?") for
  // each of them.
  return EscapedRoom(Text, LineStartSize) + 4 * Text.size();
}

void TRTFFilter::EscapeUtf8(TByteCursor& Out, std::string_view Text, std::string_view LineStart) {
  ForEachCp1252Piece(
      Text, [&](std::string_view Piece) { Escape(Out, Piece, LineStart); },
      [&](char32_t C) { PutUnicodeEscape(C, [&](std::string_view S) { Out.Put(S); }); });
}

std::string TRTFFilter::FontTableName(std::string_view Name) {
  std::string escaped;
  ForEachCp1252Piece(
      Name,
      [&](std::string_view Piece) {
        for (char c : Piece) {
          if (c == ';' || IsTextControl(c)) {
            static constexpr char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            escaped += "\\'";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 15];
            continue;
          }
          if (c == '\\' || c == '{' || c == '}') escaped += '\\';
          escaped += c;
        }
      },
      [&](char32_t C) { PutUnicodeEscape(C, [&](std::string_view S) { escaped += S; }); });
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
  Body.Reset(FileName, BodyMemoryLimit);
  Spilled = false;
  Fonts.clear();
  Colors.clear();
  FontNumbers.clear();
  ColorNumbers.clear();
  PageStarts.clear();
  Shapes.clear();
  LinkedPages.clear();
  LastPageDrawn = false;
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
  FontFormatPlaces.clear();
  BackgroundFormatPlaces.clear();
  MarginTop = MarginLeft = MarginRight = MarginBottom = MicronsToTwips(Margin);
  LastBottom = MarginTop;
  LastLineDrawn = 0;
  // The shapes are placed on the sheet: the page's text must begin a sheet of its own, and so must
  // the text after such a page, which would otherwise run on over its shapes.
  const std::int64_t offset = Body.Size();
  PageStarts.push_back({offset, offset > 0 && (LastPageDrawn || !PageDrawings().empty()), offset});
  PageHasLine = false;
  RunAreas.clear();
}

std::size_t TRTFFilter::BackgroundFormatOf(TColor Color) {
  if (LastBackgroundFormat < BackgroundFormats.size() &&
      BackgroundFormats[LastBackgroundFormat].Color == Color)
    return LastBackgroundFormat;
  const auto [at, added] = BackgroundFormatPlaces.try_emplace(Color, BackgroundFormats.size());
  LastBackgroundFormat = at->second;
  if (!added) return at->second;
  TBackgroundFormat& f = BackgroundFormats.emplace_back(TBackgroundFormat{Color, {}, {}});
  if (Color != clWhite) {
    const std::int32_t n = ColorIndex(Color);
    f.Part = "\\cb";
    AppendInt(f.Part, n);
    f.Part += "\\chcbpat";
    AppendInt(f.Part, n);
    f.Part += ' ';
  }
  return BackgroundFormats.size() - 1;
}

std::size_t TRTFFilter::FontFormatOf(const TFont& Font, TColor Background, std::size_t& BackgroundFormat) {
  if (LastFontFormat < FontFormats.size() && FontFormats[LastFontFormat].Font == &Font) {
    BackgroundFormat = BackgroundFormatOf(Background);
    return LastFontFormat;
  }
  if (const auto found = FontFormatPlaces.find(&Font); found != FontFormatPlaces.end()) {
    LastFontFormat = found->second;
    BackgroundFormat = BackgroundFormatOf(Background);
    return found->second;
  }
  // The face before the background and the colour after it, as a run registers them.
  std::string head;
  if (Font.Name != DefaultFontName) {
    head = "\\f";
    AppendInt(head, FontIndex(Font.Name));
    head += ' ';
  }
  BackgroundFormat = BackgroundFormatOf(Background);
  std::string tail;
  if (Font.Color != clBlack && Font.Color != clWhite) {
    tail += "\\cf";
    AppendInt(tail, ColorIndex(Font.Color));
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
  if (Font.StrikeOut()) tail += "\\strike ";
  LastFontFormat = FontFormats.size();
  FontFormatPlaces.emplace(&Font, LastFontFormat);
  FontFormats.push_back({&Font, std::move(head), std::move(tail)});
  return LastFontFormat;
}

namespace {
// Twips of a length in micrometres that may lie beyond 32 bits (a text's end or middle).
std::int32_t TwipsOf(std::int64_t Microns) {
  return MicronsToTwips(static_cast<std::int32_t>(std::clamp<std::int64_t>(
      Microns, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}
}  // namespace

void TRTFFilter::PlaceRuns(const TReportBand& Band) {
  Places.resize(Band.size());
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    TRunPlace& p = Places[i];
    p.Run = i;
    p.Start = static_cast<std::int64_t>(MicronsToTwips(item.TextLeft)) - MarginLeft;
    p.End = static_cast<std::int64_t>(TwipsOf(static_cast<std::int64_t>(item.TextLeft) + item.Width)) -
            MarginLeft;
    if (item.Alignment == taRightJustify)
      p.Stop = p.End;
    else if (item.Alignment == taCenter)
      p.Stop = static_cast<std::int64_t>(TwipsOf(static_cast<std::int64_t>(item.TextLeft) + item.Width / 2)) -
               MarginLeft;
    else
      p.Stop = p.Start;
  }
  // A line of text holds its runs in the order in which their texts begin.
  std::stable_sort(Places.begin(), Places.end(), [&](const TRunPlace& a, const TRunPlace& b) {
    return Band[a.Run]->TextLeft < Band[b.Run]->TextLeft;
  });
  // The first run begins the paragraph when its text begins at or left of the margin: at its own
  // place through a negative indent, though not left of the paper's edge. Every other run has a
  // tab stop of its own. A text that would begin before the text before it ends (they overlap in
  // the report) follows that text instead, as the word processor would otherwise jump to a default
  // tab stop; and tab stops must increase, so a stop that would not lie right of the one before
  // (texts that touch) goes one twip right of it.
  Indent = 0;
  std::int64_t lastStop = 0;  // the paragraph's start
  std::int64_t reach = 0;     // where the text so far ends
  for (std::size_t k = 0; k < Places.size(); ++k) {
    TRunPlace& p = Places[k];
    const TAlignment alignment = Band[p.Run]->Alignment;
    const bool leftAligned = alignment != taRightJustify && alignment != taCenter;
    if (k == 0 && (p.Start < 0 || (p.Start == 0 && leftAligned))) {
      p.Tab = false;
      Indent = std::max<std::int64_t>(p.Start, -static_cast<std::int64_t>(MarginLeft));
      reach = p.End + (Indent - p.Start);
      continue;
    }
    const std::int64_t shift = std::max({reach - p.Start, lastStop + 1 - p.Stop, std::int64_t{0}});
    p.Start += shift;
    p.End += shift;
    p.Stop += shift;
    p.Tab = true;
    lastStop = p.Stop;
    reach = p.End;
  }
}

void TRTFFilter::PullUp(std::int32_t Overlap, std::int32_t Height, std::int32_t& LineHeight,
                        std::int32_t& Raise) {
  // A word processor sets the baseline of a line of exact height at four fifths of it (LibreOffice
  // does). The line belongs where a line of its own height at its own top would put its baseline,
  // Overlap twips above the flow: a line of exact height Height - 5/4 Overlap from the flow puts it
  // there, and the flow goes on from the bottom of that shorter line. A line whose baseline lies
  // above the flow (a small text beside a tall one) can only be a twip high; its text is raised
  // the rest of the way, in half points. (LibreOffice raises it some 15 % further: it turns the
  // half points into a share of the font's size and applies the share to the face's line, 0.2 mm
  // too high for the page number of a page header; no paragraph spacing can be negative.)
  const std::int64_t shorter =
      static_cast<std::int64_t>(Height) - (5 * static_cast<std::int64_t>(Overlap) + 2) / 4;
  if (shorter >= 1) {
    LineHeight = static_cast<std::int32_t>(shorter);
    Raise = 0;
    return;
  }
  LineHeight = 1;
  const std::int64_t twips = Overlap - (4 * (static_cast<std::int64_t>(Height) - 1) + 2) / 5;
  Raise = static_cast<std::int32_t>(
      std::min<std::int64_t>((twips + 5) / 10, std::numeric_limits<std::int32_t>::max()));
}

void TRTFFilter::ProcessBand(TReportBand& Band) {
  if (Band.empty()) return;
  const std::int32_t lineTop = MicronsToTwips(Band.front()->Top);
  std::int32_t h = 0;
  // Room: the spacing paragraph, the line spacing, the indent and the paragraph mark, then for each
  // run a tab stop, "\tab ", its formatting, its raise, its escaped text and "\plain ".
  std::size_t room = 4 * MaxIntChars + 64;
  RunFormats.resize(Band.size());
  for (std::size_t i = 0; i < Band.size(); ++i) {
    const TReportItem& item = *Band[i];
    h = std::max(h, MicronsToTwips(item.Height));
    TRunFormat& f = RunFormats[i];
    f.Font = FontFormatOf(*item.Font, item.Color, f.Background);
    // White text is written without a colour, which shows it on white paper; on a coloured
    // background it needs its colour to stay legible.
    TBackgroundFormat& background = BackgroundFormats[f.Background];
    f.WhiteText = item.Font->Color == clWhite && background.Color != clWhite;
    if (f.WhiteText && background.WhiteText.empty()) {
      background.WhiteText = "\\cf";
      AppendInt(background.WhiteText, ColorIndex(clWhite));
      background.WhiteText += ' ';
    }
    room += 2 * MaxIntChars + 36;
    if (item.Link) {
      room += rtf::HyperlinkInstruction(*item.Link).size() + 40;
      if (!item.Link->IsWeb()) {
        // A page number of the report's choosing, however large: kept as a number, not a place.
        if (LinkedPages.empty() || LinkedPages.back() != item.Link->TargetPage())
          LinkedPages.push_back(item.Link->TargetPage());
      }
    }
    if (!PageDrawings().empty())
      RunAreas.push_back(
          {item.TextLeft, item.Top,
           static_cast<std::int32_t>(
               std::min<std::int64_t>(static_cast<std::int64_t>(item.TextLeft) + item.Width,
                                      std::numeric_limits<std::int32_t>::max())),
           static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(item.Top) + item.Height,
                                                            std::numeric_limits<std::int32_t>::max())),
           item.Order});
  }
  for (const TRunFormat& f : RunFormats)
    room += FontFormats[f.Font].Head.size() + BackgroundFormats[f.Background].Part.size() +
            BackgroundFormats[f.Background].WhiteText.size() + FontFormats[f.Font].Tail.size();
  PlaceRuns(Band);
  // A line break in a run goes on at the run's own tab stop: as many tabs as the line has stops up
  // to the run's.
  std::size_t stops = 0;
  for (const TRunPlace& p : Places) {
    if (p.Tab) ++stops;
    const TReportItem& item = *Band[p.Run];
    const std::size_t lineStart = stops * (sizeof("\\tab ") - 1);
    room +=
        item.Unicode.empty() ? EscapedRoom(item.Text, lineStart) : EscapedRoomUtf8(item.Unicode, lineStart);
  }
  LineStart.clear();

  const std::int64_t bodySize = Body.Size();
  TByteCursor s(Body.Room(room), room);
  // An empty paragraph exactly as high as the distance down to this line from where the flow is
  // (LastBottom). A line that starts above that point gets none: one that overlaps the line before
  // is pulled up by the overlap (PullUp); the flow cannot rise above the top margin, so a line
  // above the margin is set from the margin down. A word processor draws a later paragraph over
  // an earlier one, so a line drawn before the line it overlaps would cover what the report draws
  // over it: it stays below the flow instead.
  std::int32_t firstDrawn = std::numeric_limits<std::int32_t>::max(), lastDrawn = 0;
  for (const TReportItem* item : Band) {
    firstDrawn = std::min(firstDrawn, item->Order);
    lastDrawn = std::max(lastDrawn, item->Order);
  }
  const bool drawnAfter = firstDrawn > LastLineDrawn;
  LastLineDrawn = lastDrawn;
  std::int32_t lineHeight = h;
  std::int32_t raise = 0;
  // The page's bookmark and shapes go into its first paragraph: the spacing paragraph, after its
  // line spacing, or else the line's.
  if (!PageHasLine) {
    PageStarts.back().Anchor = bodySize;
    if (lineTop > LastBottom) {
      std::string spacing = "\\pard\\sl-";
      AppendInt(spacing, static_cast<std::int64_t>(lineTop) - LastBottom);
      PageStarts.back().Anchor += static_cast<std::int64_t>(spacing.size());
    }
    PageHasLine = true;
  }
  if (lineTop >= LastBottom) {
    if (lineTop > LastBottom) {
      s.Put("\\pard\\sl-");
      s.Int(static_cast<std::int64_t>(lineTop) - LastBottom);
      s.Put("\\par \r\n");
    }
    LastBottom = lineTop + h;
  } else if (h > 0) {
    if (const std::int32_t overlap = LastBottom - std::max(lineTop, MarginTop); overlap > 0 && drawnAfter)
      PullUp(overlap, h, lineHeight, raise);
    LastBottom += lineHeight;
  }

  // Paragraph prefix: exact line spacing, the indent of a run that begins left of the margin, then
  // the tab stops: left at a text's start, right at its end, centred at its middle.
  bool prefix = false;
  if (h > 0) {
    s.Put("\\sl-");
    s.Int(lineHeight);
    prefix = true;
  }
  if (Indent < 0) {
    s.Put("\\li");
    s.Int(Indent);
    prefix = true;
  }
  for (const TRunPlace& p : Places) {
    if (!p.Tab) continue;
    prefix = true;
    const TAlignment alignment = Band[p.Run]->Alignment;
    if (alignment == taRightJustify)
      s.Put("\\tqr\\tx");
    else if (alignment == taCenter)
      s.Put("\\tqc\\tx");
    else
      s.Put("\\tx");
    s.Int(p.Stop);
  }
  if (prefix) s.Put(' ');  // ends the last control word before the runs

  for (const TRunPlace& p : Places) {
    const TReportItem& item = *Band[p.Run];
    const TFontFormat& font = FontFormats[RunFormats[p.Run].Font];
    const TRunFormat& format = RunFormats[p.Run];
    const std::string& background = BackgroundFormats[format.Background].Part;
    if (p.Tab) {
      s.Put("\\tab ");
      LineStart += "\\tab ";
    }
    // A link is a hyperlink field whose result is the run, formatted as it is.
    if (item.Link) {
      s.Put("{\\field{\\*\\fldinst ");
      s.Put(rtf::HyperlinkInstruction(*item.Link));
      s.Put("}{\\fldrslt ");
    }
    s.Put(font.Head);
    s.Put(background);
    if (format.WhiteText) s.Put(BackgroundFormats[format.Background].WhiteText);
    s.Put(font.Tail);
    if (raise > 0) {
      s.Put("\\up");
      s.Int(raise);
      s.Put(' ');
    }
    if (item.Unicode.empty())
      Escape(s, item.Text, LineStart);
    else
      EscapeUtf8(s, item.Unicode, LineStart);
    if (!font.Head.empty() || !background.empty() || !font.Tail.empty() || raise > 0) s.Put("\\plain ");
    if (item.Link) s.Put("}}");
  }
  // A line of height 0 has no paragraph mark: its runs run on into the next paragraph.
  if (h > 0) s.Put("\\par \\pard \r\n");
  s.Close();
}

void TRTFFilter::KeepShapes() {
  for (const TReportItem* item : PageDrawings()) {
    rtf::TShape& shape = Shapes.emplace_back();
    shape.Type = item->ItemType;
    shape.Drawing = *item->Drawing;
    shape.Order = item->Order;
    // The rectangle it covers, a line's with its width.
    const std::int64_t half = item->ItemType == riLine ? item->Drawing->PenWidth / 2 : 0;
    const std::int64_t left = item->Left - half, top = item->Top - half;
    const std::int64_t right = static_cast<std::int64_t>(item->Left) + item->Width + half;
    const std::int64_t bottom = static_cast<std::int64_t>(item->Top) + item->Height + half;
    shape.BehindText = std::any_of(RunAreas.begin(), RunAreas.end(), [&](const TRunArea& run) {
      return run.Order > item->Order && run.Left < right && left < run.Right && run.Top < bottom &&
             top < run.Bottom;
    });
  }
}

void TRTFFilter::FinishPage() {
  const bool drawn = !PageDrawings().empty();
  if (drawn) {
    // A page of drawings alone still needs a paragraph to hold them: one twip high.
    if (!PageHasLine) {
      Body.Append("\\pard\\sl-1");
      PageStarts.back().Anchor = Body.Size();
      Body.Append("\\par \r\n");
    }
    PageStarts.back().FirstShape = Shapes.size();
    KeepShapes();
    PageStarts.back().EndShape = Shapes.size();
  }
  LastPageDrawn = drawn;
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
  for (TColor rgb : Colors) {
    s += "\\red";
    AppendZeroPadded(s, rgb & 0xFF, 3);
    s += "\\green";
    AppendZeroPadded(s, (rgb >> 8) & 0xFF, 3);
    s += "\\blue";
    AppendZeroPadded(s, (rgb >> 16) & 0xFF, 3);
    s += ";";
  }
  s += "}";
  Write(s);
}

void TRTFFilter::WritePageStart(std::size_t Page, bool Anchor) {
  const TPageStart& start = PageStarts[Page];
  const auto number = static_cast<std::int32_t>(Page + 1);
  if (!Anchor) {
    if (start.NewSheet) Write("\\page ");
    return;
  }
  // Lines and boxes before pictures: after a picture, LibreOffice puts every shape in front of the
  // text. Their stacking is their \shpz, not their order here.
  for (const bool pictures : {false, true})
    for (std::size_t i = start.FirstShape; i < start.EndShape; ++i)
      if ((Shapes[i].Type == riImage) == pictures)
        rtf::WriteShape(Shapes[i], [this](std::string_view Piece) { Write(Piece); });
  // The bookmark after the shapes: before them, LibreOffice keeps every shape in front of the text.
  if (std::binary_search(LinkedPages.begin(), LinkedPages.end(), number)) {
    const std::string name = rtf::PageBookmarkName(number);
    Write("{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}");
  }
}

void TRTFFilter::WriteBody() {
  std::sort(LinkedPages.begin(), LinkedPages.end());
  LinkedPages.erase(std::unique(LinkedPages.begin(), LinkedPages.end()), LinkedPages.end());
  // Each page has two places, in the order of the body: its start (the page break) and its
  // anchor; place 2k is page k's start, 2k + 1 its anchor.
  const std::size_t places = 2 * PageStarts.size();
  auto offsetOf = [&](std::size_t Place) {
    const TPageStart& start = PageStarts[Place / 2];
    return Place % 2 == 0 ? start.Offset : start.Anchor;
  };
  std::size_t next = 0;
  std::int64_t at = 0;
  Body.CopyTo([&](std::string_view Piece) {
    while (!Piece.empty()) {
      for (; next < places && offsetOf(next) <= at; ++next) WritePageStart(next / 2, next % 2 == 1);
      const std::int64_t until = next < places ? offsetOf(next) : std::numeric_limits<std::int64_t>::max();
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(until - at, static_cast<std::int64_t>(Piece.size())));
      Write(Piece.substr(0, n));
      Piece.remove_prefix(n);
      at += static_cast<std::int64_t>(n);
    }
  });
  for (; next < places; ++next) WritePageStart(next / 2, next % 2 == 1);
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
  WriteBody();
  Write("}\r\n");
  Spilled = Body.Spilled();
  Body.Reset(FileName, BodyMemoryLimit);
  Fonts.clear();
  Colors.clear();
  FontNumbers.clear();
  ColorNumbers.clear();
  PageStarts.clear();
  Shapes.clear();
  LinkedPages.clear();
  TVeltoFilter::FinishJob();
}

}  // namespace velto
