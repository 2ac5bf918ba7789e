// What the two web page writers share: the naming, creation and closing of page files, the
// navigation line and end of a page, the frame TABLE element, the font description of a run,
// colours as HTML text, and the escaping of what comes from outside: report text, font names as
// CSS families, page file names as link targets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_item.h"
#include "core/text_encoding.h"
#include "platform/classlib/streams.h"
#include <velto/graphics.h>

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

// A host's HTML text (an option) for the page: in Windows-1252, each character beyond it as a
// numeric character reference; the HTML itself is left as it is.
std::string HTMLOptionText(const TSplitText& Text);

}  // namespace velto
