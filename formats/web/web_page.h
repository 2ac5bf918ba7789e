// What the two web page writers share: the naming, creation and closing of page files, the
// navigation line and end of a page, the frame TABLE element, the font description of a run,
// colours as HTML text, and the escaping of what comes from outside: report text, font names as
// CSS families, page file names as link targets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/report_item.h"
#include "core/text_encoding.h"
#include "platform/classlib/streams.h"
#include <velto/graphics.h>
#include <velto/picture.h>

namespace velto {

// Text built once per page for each font met on it (a style attribute, say), found by the font's
// address: a run's font stays alive and unchanged until its page ends. A reference returned holds
// until the next call.
class TPageFontTexts {
 public:
  template <class TBuild>
  const std::string& Of(const TFont& Font, TBuild&& Build) {
    for (const TEntry& e : Entries)
      if (e.Font == &Font) return e.Text;
    return Entries.emplace_back(TEntry{&Font, Build(Font)}).Text;
  }
  void Clear() { Entries.clear(); }

 private:
  struct TEntry {
    const TFont* Font;
    std::string Text;
  };
  std::vector<TEntry> Entries;
};

// The file of page PageNo. UseFileName: named after the job file (report0001.htm); otherwise
// RPT0001.HTM in the job file's directory. WithPath false gives the name alone, for links.
std::string WebPageFileName(const std::string& FileName, std::int32_t PageNo, bool UseFileName,
                            bool WithPath);

// The file of the job's picture Number (from 1): the page files' name before their page number,
// "_", Number in at least four digits and the picture's extension: RPT_0001.png, report_0002.jpg.
// A page file's number follows its name's stem directly, so no page file of the job is named so.
// WithPath false gives the name alone, for an IMG element's source.
std::string WebPictureFileName(const std::string& FileName, std::int32_t Number, bool UseFileName,
                               TPictureFormat Format, bool WithPath);

// The pictures of a job, each written once to a file of its own beside the pages (as the first page
// that draws it is written) and named by WebPictureFileName: a logo on every page of a long report
// is one file that every page shows. A file holds the picture's bytes as they came. Two pictures
// are the same when their bytes are (SamePicture), whatever their descriptions.
class TWebPictureFiles {
 public:
  // The source of Picture's file for an IMG element (its name, as a URL escaped for an attribute),
  // the file written first when the job has none yet; Written is told its name once it is complete.
  // A file that cannot be written raises EPrinter with "File Error: " and the file's name.
  const std::string& SourceOf(const TPicture& Picture, const std::string& FileName, bool UseFileName,
                              const std::function<void(const std::string&)>& Written);
  // Forgets the job's pictures: a new job writes its own files.
  void Clear();

 private:
  struct TEntry {
    TPicture Picture;
    std::string Source;
  };
  std::unordered_multimap<std::uint64_t, TEntry> Entries;  // by the pictures' hashes
};

// Appends the element of a line, box or picture (Item.Drawing), with its line end: absolutely
// positioned on the page in whole pixels, truncated as the runs' places are, stacked at ZIndex. A
// line is a DIV whose top (left) border is the line, a dashed pen a dashed border; a slanted line
// the same DIV turned about its first end. A box is a DIV of its fill and border, the border
// inside the box's rectangle. A picture is an IMG of Source scaled to its rectangle, Alt its
// alternative text; both are escaped for an attribute already.
void AppendDrawing(std::string& Out, const TReportItem& Item, std::int32_t ZIndex, std::string_view Source = {},
                   std::string_view Alt = {});

// Appends the opening A tag of a run's link: a web address (Address, the link's address as the
// host's text) as the link's target, its characters beyond ASCII percent-encoded in UTF-8 as a
// browser sends them, whatever the page's character set; or the file of the page it leads to
// (named as WebPageFileName names it, without the path). The anchor keeps the run's own colour
// and decoration.
void AppendLinkStart(std::string& Out, const TLink& Link, const TSplitText& Address, const std::string& FileName,
                     bool UseFileName);

// The failures of a page file raise EPrinter with "File Error: ", the page file's name and the
// cause (PageFileError), whether it cannot be created, written or closed.

// Creates a page file.
std::unique_ptr<TFileStream> CreateWebPageFile(const std::string& Name);

// Appends S to PageFile.
void WriteWebPage(TFileStream& PageFile, std::string_view S);

// Closes PageFile, writing out what it still holds, and releases it; returns the name of the file,
// which is complete from then on.
std::string CloseWebPageFile(std::unique_ptr<TFileStream>& PageFile);

// The navigation line of page PageNo, without a line end: links to the previous and the next page.
// On the last page the next link is left out, so page 1 of a one-page report has no line at all.
std::string NavigationLine(const std::string& FileName, std::int32_t PageNo, bool UseFileName, bool LastPage,
                           std::string_view PrevLinkText, std::string_view NextLinkText);

// The end of a page: its navigation line (see NavigationLine), then the closing BODY and HTML tags.
std::string PageEnd(const std::string& FileName, std::int32_t PageNo, bool UseFileName, bool LastPage,
                    std::string_view PrevLinkText, std::string_view NextLinkText);

// Appends the META element, with its line end, that declares the pages' character set,
// windows-1252: a web server's default, or a browser's guess, must not decide how é and € read.
void AppendCharsetMeta(std::string& Out);

// Appends the opening tag of a borderless TABLE Width pixels wide, with its line end. A PullUp of
// more than 0 pixels gives the table a negative top margin of that size: it starts that far above
// the bottom of what comes before it. Beneath: the table is drawn beneath the tables before it
// (a browser draws a later one over them).
void AppendTableStart(std::string& Out, std::int32_t Width, std::int32_t PullUp = 0, bool Beneath = false);

// Appends the style rules, each on a line of its own with two leading spaces, that print a page as
// it stands on the screen on one sheet of its paper (Width by Height micrometres, written in
// millimetres): the paper's size without margins, the backgrounds as they are on the screen (a
// print leaves them out unless the page asks for them), and no navigation line, which is there
// only for the screen.
void AppendPrintRules(std::string& Out, std::int32_t Width, std::int32_t Height);

// Appends the CSS description of Font (its name in UTF-8): its size in points, family and colour, then italic, bold,
// and underline and strike-out (one text-decoration) where the font has them, each property ending with ";"
// and followed by Separator but the last. The text is escaped for a double-quoted attribute.
void AppendFontStyle(std::string& Out, const TFont& Font, std::string_view Separator);

// Appends Name as the value of a CSS font-family property, naming that one family whatever Name
// holds. A plain name (words of ASCII letters, digits and hyphens, each starting with a letter,
// one space apart, none a CSS-wide keyword: Arial, Times New Roman) goes as it is; any other goes
// as a single-quoted CSS string with its backslashes, quotes and control characters escaped.
// Name is UTF-8, and so is the result, which is CSS: it still needs HTML escaping, which also
// brings it to Windows-1252, to go into an attribute (AppendHTMLEscapedUtf8).
void AppendCSSFamily(std::string& Out, std::string_view Name);

// Appends the relative URL of the file Name in the same folder: every byte but ASCII letters,
// digits and - . _ ~ ! $ & ' ( ) * + , ; = @ percent-encoded (%3A for a colon, so that no name
// reads as a scheme such as javascript:). The result is a URL: it still needs HTML escaping (of
// &) to go into an attribute.
void AppendFileURL(std::string& Out, std::string_view Name);

// "#RRGGBB" of a colour, system colours resolved.
std::string ColorToHTML(TColor Color);

// Appends Text with &, < and > written as entities, and also " when InAttribute.
void AppendHTMLEscaped(std::string& Out, std::string_view Text, bool InAttribute);

// Appends UTF-8 Text escaped as AppendHTMLEscaped does, in Windows-1252: each character beyond it as
// a numeric character reference (&#x141;), so that the page stays in Windows-1252.
void AppendHTMLEscapedUtf8(std::string& Out, std::string_view Text, bool InAttribute);

// Appends the text of a run, escaped for element content: its Windows-1252 text, or, when that lost
// characters, its Unicode text (see AppendHTMLEscapedUtf8).
void AppendRunText(std::string& Out, const TReportItem& Item);

// Appends a host's text (a picture's description) escaped for a double-quoted attribute: its
// Windows-1252 text, or, when that lost characters, its Unicode text (see AppendHTMLEscapedUtf8).
void AppendAttributeText(std::string& Out, const TSplitText& Text);

// A host's HTML text (an option) for the page: in Windows-1252, each character beyond it as a
// numeric character reference; the HTML itself is left as it is.
std::string HTMLOptionText(const TSplitText& Text);

}  // namespace velto
