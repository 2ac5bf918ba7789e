/*
 * Builds the file names, markup and style text of the web pages and puts them into files. The
 * Append functions add to the end of the caller's string and leave what it already holds, so one
 * element can be assembled by several calls. Text passes through layers in a fixed order: a URL is
 * percent-encoded or a font name is put into CSS form first, and the result is then escaped for
 * HTML. A file goes through CreateWebPageFile, WriteWebPage and CloseWebPageFile, which hand any
 * failure to ThrowPageFileError. The state kept between calls is the table of pictures already
 * written, which gives a repeated picture the file it already has.
 */
#include "formats/web/web_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

#include "core/page_file_error.h"
#include "core/text_helpers.h"
#include "platform/classlib/number_format.h"
#include "platform/classlib/text_routines.h"
#include "platform/classlib/units.h"
#include <velto/exceptions.h>

namespace velto {

namespace {
constexpr char HexDigits[] = "0123456789ABCDEF";
}  // namespace

// Page 12 without UseFileName is RPT0012.HTM. WithPath puts the job file's folder in front for
// creating the file; links take the bare name, so they work as long as the pages stay in one
// folder. ExtractFilePath must keep the closing separator, as none is added here.
std::string WebPageFileName(const std::string& FileName, std::int32_t PageNo, bool UseFileName,
                            bool WithPath) {
  if (UseFileName) return PageFileName(FileName, PageNo, WithPath);
  std::string name;
  if (WithPath) name.append(ExtractFilePath(FileName));
  name += "RPT";
  AppendZeroPadded(name, PageNo, 4);
  name += ".HTM";
  return name;
}

std::string WebPictureFileName(const std::string& FileName, std::int32_t Number, bool UseFileName,
                               TPictureFormat Format, bool WithPath) {
  // The page files' name up to its page number: page 1's name without "0001" and what follows.
  const std::string page = WebPageFileName(FileName, 1, UseFileName, WithPath);
  // Must be the extension that the page name really ends in, as its length decides the cut.
  // RPT0001.HTM has 11 characters; less 4 for the extension and 4 for the digits leaves RPT, so
  // picture 1 becomes RPT_0001.png.
  const std::string_view ext = UseFileName ? ExtractFileExt(FileName) : std::string_view(".HTM");
  std::string name = page.substr(0, page.size() - ext.size() - 4);
  name += '_';
  AppendZeroPadded(name, Number, 4);
  name += Format == TPictureFormat::pfPNG ? ".png" : ".jpg";
  return name;
}

const std::string& TWebPictureFiles::SourceOf(const TPicture& Picture, const std::string& FileName,
                                              bool UseFileName,
                                              const std::function<void(const std::string&)>& Written) {
  // The hash only narrows the search: different pictures may share one, so SamePicture decides.
  // The reference returned points into Entries and ends with Clear.
  const std::uint64_t hash = Picture.Hash();
  for (auto [at, end] = Entries.equal_range(hash); at != end; ++at)
    if (SamePicture(at->second.Picture, Picture)) return at->second.Source;
  // Entries are not removed singly, so the count gives the next free number, from 1. The entry is
  // added only after the file is closed: a failed write leaves no entry that later pages would
  // link to.
  const auto number = static_cast<std::int32_t>(Entries.size() + 1);
  const std::string name = WebPictureFileName(FileName, number, UseFileName, Picture.Format(), true);
  std::unique_ptr<TFileStream> file = CreateWebPageFile(name);
  WriteWebPage(*file, Picture.Bytes());
  Written(CloseWebPageFile(file));
  // The page refers to the picture by its bare name. AppendFileURL leaves an ampersand as it is,
  // so the URL still needs escaping for the SRC attribute; what is stored is ready to insert.
  std::string url, source;
  AppendFileURL(url, WebPictureFileName(FileName, number, UseFileName, Picture.Format(), false));
  AppendHTMLEscaped(source, url, true);
  // The picture is kept without its description: only its bytes tell one picture from another.
  return Entries.emplace(hash, TEntry{Picture.WithDescription({}), std::move(source)})->second.Source;
}

// Also restarts the picture numbers at 1, so it belongs between jobs and not between pages.
void TWebPictureFiles::Clear() { Entries.clear(); }

namespace {

// A pen's width in whole pixels, rounded (truncation would leave a thin rule none), at least one.
std::int32_t PenPixels(std::int32_t Microns) {
  // Micrometres to millimetres, to inches, to pixels at 96 an inch: 500 gives 1.89 and so 2
  // pixels, 100 gives 0.38 and is raised to 1. A pen of width 0 gives 1 as well, so a caller that
  // wants no border must test for it.
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(Microns / 1000.0 * 0.03937 * 96)));
}

void AppendPixels(std::string& Out, std::string_view Property, std::int64_t Pixels) {
  Out += Property;
  Out += ": ";
  AppendInt(Out, Pixels);
  Out += "px;";
}

// Appends "position: absolute;" and the four edges of a rectangle given in pixels.
void AppendPlace(std::string& Out, std::int32_t Left, std::int32_t Top, std::int64_t Width,
                 std::int64_t Height) {
  Out += "position: absolute;";
  AppendPixels(Out, "left", Left);
  AppendPixels(Out, "top", Top);
  AppendPixels(Out, "width", Width);
  AppendPixels(Out, "height", Height);
}

// Serves a shape's whole border and, as border-top or border-left of a box without thickness, a
// line. Pen styles other than psDash come out solid.
void AppendBorder(std::string& Out, std::string_view Property, const TReportDrawing& D) {
  Out += Property;
  Out += ": ";
  AppendInt(Out, PenPixels(D.PenWidth));
  Out += D.PenStyle == TPenStyle::psDash ? "px dashed " : "px solid ";
  Out += ColorToHTML(D.PenColor);
  Out += ";";
}

// Appends V with at most three decimals, without trailing zeros.
void AppendDecimal(std::string& Out, double V) {
  // Pixel positions, lengths and angles fit the buffer easily. to_chars writes a point whatever
  // the locale, as CSS needs.
  char digits[32];
  char* end = std::to_chars(digits, digits + sizeof digits, V, std::chars_format::fixed, 3).ptr;
  while (end[-1] == '0') --end;
  // With three decimals there is a point in the text, so the loop above stops there at the latest:
  // 12.500 becomes 12.5, and 3.000 becomes 3. A tiny negative value such as -0.0004 would leave
  // "-0", which goes out as 0.
  if (end[-1] == '.') --end;
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  Out += text == "-0" ? "0" : text;
}

}  // namespace

// Source and Alt are inserted as they are, so they must arrive escaped for an attribute. They are
// used for riImage only.
void AppendDrawing(std::string& Out, const TReportItem& Item, std::int32_t ZIndex, std::string_view Source,
                   std::string_view Alt) {
  const TReportDrawing& d = *Item.Drawing;
  const auto px = [](std::int64_t Microns) {
    return MicronsToPixels(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(Microns, INT32_MIN, INT32_MAX)));
  };
  // Held in 64 bits so that taking it from a coordinate near the limit cannot overflow; px then
  // clamps the result to the range that MicronsToPixels takes.
  const std::int64_t half = d.PenWidth / 2;
  if (Item.ItemType == riImage) {
    Out += "<IMG SRC=\"";
    Out += Source;
    Out += "\" ALT=\"";
    Out += Alt;
    Out += "\" STYLE=\"";
  } else {
    Out += "<DIV STYLE=\"";
  }
  // A horizontal line is a box of height 0 whose top border is the pen. The border grows downwards
  // from the box's top, so the box is raised by half the pen to centre it on Y1. The ends may come
  // in either order, hence min and max.
  if (Item.ItemType == riLine && d.Y1 == d.Y2) {
    const std::int32_t left = px(std::min(d.X1, d.X2));
    AppendPlace(Out, left, px(d.Y1 - half), static_cast<std::int64_t>(px(std::max(d.X1, d.X2))) - left, 0);
    AppendBorder(Out, "border-top", d);
  } else if (Item.ItemType == riLine && d.X1 == d.X2) {
    const std::int32_t top = px(std::min(d.Y1, d.Y2));
    AppendPlace(Out, px(d.X1 - half), top, 0, static_cast<std::int64_t>(px(std::max(d.Y1, d.Y2))) - top);
    AppendBorder(Out, "border-left", d);
  } else if (Item.ItemType == riLine) {
    // A slanted line: a horizontal one as long, from its first end, turned about that end. Its
    // ends are those of the pixel grid, as a rule's are, and its length and angle theirs, kept
    // with their fractions: a length in whole pixels would shorten it by up to one more.
    const std::int32_t x1 = px(d.X1), y1 = px(d.Y1);
    const double dx = static_cast<double>(px(d.X2)) - x1, dy = static_cast<double>(px(d.Y2)) - y1;
    // Half the pen as drawn, in pixels, so that the turn is about the middle of the stroke. From
    // (10,10) to (40,50) with a pen of 2 pixels: top 9, width 50, origin 0 1px, angle 53.13
    // degrees. CSS turns clockwise for positive angles and y grows downwards, so atan2 needs no
    // change of sign. Ends that fall on the same pixel give length 0 and angle 0.
    const double halfPen = PenPixels(d.PenWidth) / 2.0;
    Out += "position: absolute;";
    AppendPixels(Out, "left", x1);
    Out += "top: ";
    AppendDecimal(Out, y1 - halfPen);
    Out += "px;width: ";
    AppendDecimal(Out, std::hypot(dx, dy));
    Out += "px;height: 0px;";
    AppendBorder(Out, "border-top", d);
    Out += "transform-origin: 0 ";
    AppendDecimal(Out, halfPen);
    Out += "px;transform: rotate(";
    AppendDecimal(Out, std::atan2(dy, dx) * 180 / std::numbers::pi);
    Out += "deg);";
  } else {
    // Both edges are converted and then subtracted, so two boxes that share an edge in micrometres
    // share it in pixels too. These corners are not sorted as a line's ends are: X1, Y1 is taken
    // as the top left one.
    const std::int32_t left = px(d.X1), top = px(d.Y1);
    AppendPlace(Out, left, top, static_cast<std::int64_t>(px(d.X2)) - left,
                static_cast<std::int64_t>(px(d.Y2)) - top);
    if (Item.ItemType == riShape) {
      // Keeps the border within the width and height just written; otherwise it would be added
      // outside them.
      Out += "box-sizing: border-box;";
      if (d.Fill != clNone) {
        Out += "background-color: ";
        Out += ColorToHTML(d.Fill);
        Out += ";";
      }
      // Without this test a shape with no pen would get a border of one pixel, the least that
      // PenPixels returns.
      if (d.PenWidth > 0) AppendBorder(Out, "border", d);
    }
  }
  Out += "z-index: ";
  AppendInt(Out, ZIndex);
  // IMG has no end tag, while the empty DIV needs one.
  Out += Item.ItemType == riImage ? ";\">\r\n" : ";\"></DIV>\r\n";
}

// Leaves the A element open: the caller adds the text and the end tag. The style lets the text
// keep the colour and look of its run.
void AppendLinkStart(std::string& Out, const TLink& Link, const TSplitText& Address,
                     const std::string& FileName, bool UseFileName) {
  Out += "<A HREF=\"";
  if (Link.IsWeb()) {
    // Bytes above ASCII are percent-encoded as UTF-8, so an e with an acute accent becomes %C3%A9.
    // ASCII stays as it is, so escapes already in the address are not encoded twice.
    const std::string utf8 = Address.Unicode.empty() ? Cp1252ToUtf8(Address.Cp1252) : Address.Unicode;
    std::string url;
    for (char c : utf8) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        url += c;
      } else {
        url += '%';
        url += HexDigits[byte >> 4];
        url += HexDigits[byte & 15];
      }
    }
    AppendHTMLEscaped(Out, url, true);
  } else {
    std::string url;
    AppendFileURL(url, WebPageFileName(FileName, Link.TargetPage(), UseFileName, false));
    AppendHTMLEscaped(Out, url, true);
  }
  Out += "\" STYLE=\"color: inherit; text-decoration: none\">";
}

std::unique_ptr<TFileStream> CreateWebPageFile(const std::string& Name) {
  try {
    return std::make_unique<TFileStream>(Name);
  } catch (...) {
    // ThrowPageFileError must not return, as there is no file to give back after it. It is called
    // within the handler, while the original exception is still current.
    ThrowPageFileError(Name);
  }
}

void WriteWebPage(TFileStream& PageFile, std::string_view S) {
  if (S.empty()) return;
  try {
    PageFile.Write(S);
  } catch (...) {
    ThrowPageFileError(PageFile.FileName());
  }
}

std::string CloseWebPageFile(std::unique_ptr<TFileStream>& PageFile) {
  // Taken out of PageFile first, so the caller's pointer is null even when Close fails. PageFile
  // must hold a file on entry.
  std::unique_ptr<TFileStream> file = std::move(PageFile);
  try {
    file->Close();
  } catch (...) {
    ThrowPageFileError(file->FileName());
  }
  return file->FileName();
}

// Page 1 has no link back and the last page none forward, so a report of one page gives an empty
// string and no heading at all. The link texts are HTML already and are not escaped.
std::string NavigationLine(const std::string& FileName, std::int32_t PageNo, bool UseFileName, bool LastPage,
                           std::string_view PrevLinkText, std::string_view NextLinkText) {
  std::string links;
  auto link = [&](std::int32_t page, std::string_view text) {
    if (!links.empty()) links += ' ';
    std::string url;
    AppendFileURL(url, WebPageFileName(FileName, page, UseFileName, false));
    links += "<A HREF=\"";
    AppendHTMLEscaped(links, url, true);
    links += "\">";
    links += text;
    links += "</A>";
  };
  if (PageNo >= 2) link(PageNo - 1, PrevLinkText);
  if (!LastPage) link(PageNo + 1, NextLinkText);
  if (links.empty()) return {};
  std::string line = "<H1><B><P ALIGN=CENTER>";
  line += links;
  line += "</B></H1>";
  return line;
}

std::string PageEnd(const std::string& FileName, std::int32_t PageNo, bool UseFileName, bool LastPage,
                    std::string_view PrevLinkText, std::string_view NextLinkText) {
  return NavigationLine(FileName, PageNo, UseFileName, LastPage, PrevLinkText, NextLinkText) +
         "</BODY>\r\n</HTML>\r\n";
}

// The escaping functions below rely on this character set: characters it holds are written as
// single bytes, others as numeric references.
void AppendCharsetMeta(std::string& Out) {
  Out += "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n";
}

void AppendTableStart(std::string& Out, std::int32_t Width, std::int32_t PullUp, bool Beneath) {
  Out += "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=";
  AppendInt(Out, Width);
  if (PullUp > 0 || Beneath) {
    Out += " STYLE=\"";
    if (PullUp > 0) {
      Out += "margin-top: -";
      AppendInt(Out, PullUp);
      Out += "px;";
    }
    // z-index works only on a positioned element, hence the relative position, which moves
    // nothing. At -1 the table lies under the tables in normal flow, yet above drawings placed at
    // -2.
    if (Beneath) Out += "position: relative; z-index: -1;";
    Out += "\"";
  }
  Out += ">\r\n";
}

namespace {
// Appends a length in micrometres as millimetres: the whole millimetres, then the fraction's
// digits without trailing zeros (215.9mm).
void AppendMillimetres(std::string& Out, std::int32_t Microns) {
  // Widened first, as the lowest 32-bit value has no positive counterpart.
  const std::int64_t um = Microns;
  if (um < 0) Out += '-';
  const std::int64_t magnitude = um < 0 ? -um : um;
  AppendInt(Out, magnitude / 1000);
  if (std::int64_t fraction = magnitude % 1000; fraction != 0) {
    Out += '.';
    std::string digits;
    // The leading zeros count: 215050 leaves a fraction of 50, padded to 050 and trimmed to 05, so
    // 215.05mm and not 215.5mm. The fraction is not zero, so the trimming stops at a digit.
    AppendZeroPadded(digits, fraction, 3);
    while (digits.back() == '0') digits.pop_back();
    Out += digits;
  }
  Out += "mm";
}
}  // namespace

void AppendPrintRules(std::string& Out, std::int32_t Width, std::int32_t Height) {
  // The sheet takes the report's paper size without margins, so page positions are also paper
  // positions. A4 gives 210mm 297mm.
  Out += "  @page { size: ";
  AppendMillimetres(Out, Width);
  Out += ' ';
  AppendMillimetres(Out, Height);
  Out += "; margin: 0 }\r\n";
  // H1 is the element that NavigationLine writes, so the links stay off the paper. The colour rule
  // asks the browser to print backgrounds, which it may otherwise drop.
  Out +=
      "  @media print { H1 { display: none } * { -webkit-print-color-adjust: exact; print-color-adjust: "
      "exact } }\r\n";
}

// Separator goes between declarations, not before the first or after the last.
void AppendFontStyle(std::string& Out, const TFont& Font, std::string_view Separator) {
  Out += "font-size: ";
  AppendInt(Out, Font.Size);
  Out += "pt;";
  Out += Separator;
  Out += "font-family: ";
  std::string family;
  // CSS quoting comes first, HTML escaping second, the reverse of the order in which a browser
  // undoes them. A double quotation mark in the name would otherwise end the STYLE attribute.
  AppendCSSFamily(family, Font.Name);
  AppendHTMLEscapedUtf8(Out, family, true);
  Out += ";";
  Out += Separator;
  Out += "color: ";
  Out += ColorToHTML(Font.Color);
  Out += ";";
  if (Font.Italic()) {
    Out += Separator;
    Out += "font-style: italic;";
  }
  if (Font.Bold()) {
    Out += Separator;
    Out += "font-weight: bold;";
  }
  if (Font.Underline() || Font.StrikeOut()) {
    Out += Separator;
    // Both lines go into one declaration, as a second text-decoration would replace the first.
    Out += Font.StrikeOut() ? (Font.Underline() ? "text-decoration: underline line-through;"
                                                : "text-decoration: line-through;")
                            : "text-decoration: underline;";
  }
}

namespace {

bool IsASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsASCIIDigit(char c) { return c >= '0' && c <= '9'; }

// Whether Name can stand unquoted as one family: identifiers one space apart. A CSS-wide keyword
// (or the reserved "default") in their place would not name a family at all.
bool IsPlainFamilyName(std::string_view Name) {
  static constexpr std::string_view keywords[] = {"inherit", "initial",      "unset",
                                                  "revert",  "revert-layer", "default"};
  if (Name.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = Name.find(' ', start);
    std::string_view word =
        Name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty word comes from a leading, trailing or doubled space; unquoted, CSS would fold such
    // spaces and change the name. Times New Roman passes word by word, while a name that begins
    // with a digit is refused and gets quoted.
    if (word.empty() || !IsASCIILetter(word.front())) return false;
    for (char c : word)
      if (!IsASCIILetter(c) && !IsASCIIDigit(c) && c != '-') return false;
    for (std::string_view k : keywords)
      if (SameText(word, k)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

// Single quotes are used because the result goes into a STYLE attribute in double quotes. Arial
// stays bare, O'Neil becomes 'O\'Neil'.
void AppendCSSFamily(std::string& Out, std::string_view Name) {
  if (IsPlainFamilyName(Name)) {
    Out += Name;
    return;
  }
  Out += '\'';
  for (char c : Name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      Out += '\\';
      Out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // A line end cannot stand in a string: every control character goes as a hexadecimal escape,
      // whose space ends it.
      Out += '\\';
      // A line feed goes as \A and a space, 0x7F as \7F and a space. Without that space a
      // following letter or digit could be read as part of the escape.
      if (byte >= 16) Out += HexDigits[byte >> 4];
      Out += HexDigits[byte & 15];
      Out += ' ';
    } else {
      Out += c;
    }
  }
  Out += '\'';
}

void AppendFileURL(std::string& Out, std::string_view Name) {
  // Built at compile time; adding 32 to a capital gives its small letter. Slash, colon, question
  // mark, # and % are left out, as they would have a meaning of their own in a URL: "my
  // report#2.htm" becomes my%20report%232.htm.
  static constexpr auto kept = [] {
    std::array<bool, 256> t{};
    for (unsigned char c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = true;
    for (unsigned char c = '0'; c <= '9'; ++c) t[c] = true;
    for (unsigned char c : std::string_view("-._~!$&'()*+,;=@")) t[c] = true;
    return t;
  }();
  for (char c : Name) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept[byte]) {
      Out += c;
    } else {
      Out += '%';
      Out += HexDigits[byte >> 4];
      Out += HexDigits[byte & 15];
    }
  }
}

std::string ColorToHTML(TColor Color) {
  TColor rgb = ColorToRGB(Color);
  std::string s = "#";
  // A TColor holds red in its lowest byte, while HTML writes red first: 0x0080FF gives #FF8000.
  for (int shift : {0, 8, 16}) {
    unsigned byte = (rgb >> shift) & 0xFF;
    s += HexDigits[byte >> 4];
    s += HexDigits[byte & 15];
  }
  return s;
}

void AppendHTMLEscaped(std::string& Out, std::string_view Text, bool InAttribute) {
  // The text between the characters that may need an entity goes in one piece; a table finds them.
  static constexpr auto special = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("&<>\"")) t[c] = true;
    return t;
  }();
  std::size_t from = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (!special[static_cast<unsigned char>(c)]) continue;
    std::string_view entity;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      default:  // a quotation mark
        // Goes on with the outer loop and leaves from where it was, so the quotation mark goes out
        // with the piece around it.
        if (!InAttribute) continue;
        entity = "&quot;";
    }
    Out.append(Text.data() + from, i - from);
    Out += entity;
    from = i + 1;
  }
  // The rest after the last entity, or the whole text if it had none.
  Out.append(Text.data() + from, Text.size() - from);
}

namespace {
// Appends the numeric character reference of CodePoint.
void AppendCharacterReference(std::string& Out, char32_t CodePoint) {
  Out += "&#x";
  char digits[8];
  int n = 0;
  do {
    // The digits come out lowest first and are written back in reverse; eight hold any 32-bit
    // value. U+0416 gives &#x416;.
    digits[n++] = HexDigits[CodePoint & 15];
    CodePoint >>= 4;
  } while (CodePoint != 0);
  while (n > 0) Out += digits[--n];
  Out += ';';
}

}  // namespace

// References are appended directly: passed through AppendHTMLEscaped, their ampersand would be
// escaped and the reader would see the code.
void AppendHTMLEscapedUtf8(std::string& Out, std::string_view Text, bool InAttribute) {
  // A C1 control goes as "?": a reference to one reads as another character.
  ForEachCp1252Piece(
      Text, [&](std::string_view Piece) { AppendHTMLEscaped(Out, Piece, InAttribute); },
      [&](char32_t C) { AppendCharacterReference(Out, C); });
}

// An empty Unicode means that Text holds the run in the page's character set; otherwise Unicode
// alone is used.
void AppendRunText(std::string& Out, const TReportItem& Item) {
  if (Item.Unicode.empty())
    AppendHTMLEscaped(Out, Item.Text, false);
  else
    AppendHTMLEscapedUtf8(Out, Item.Unicode, false);
}

void AppendAttributeText(std::string& Out, const TSplitText& Text) {
  if (Text.Unicode.empty())
    AppendHTMLEscaped(Out, Text.Cp1252, true);
  else
    AppendHTMLEscapedUtf8(Out, Text.Unicode, true);
}

// Nothing is escaped, as the option is HTML itself and its tags must keep working. Only characters
// outside the page's character set are changed, into references.
std::string HTMLOptionText(const TSplitText& Text) {
  if (Text.Unicode.empty()) return Text.Cp1252;
  std::string out;
  ForEachCp1252Piece(
      Text.Unicode, [&](std::string_view Piece) { out += Piece; },
      [&](char32_t C) { AppendCharacterReference(out, C); });
  return out;
}

}  // namespace velto
