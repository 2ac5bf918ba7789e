#include "formats/web/web_page.h"

#include <array>

#include "platform/classlib/number_format.h"
#include "core/text_helpers.h"
#include "platform/classlib/exceptions.h"

namespace velto {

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

std::unique_ptr<TFileStream> CreateWebPageFile(const std::string& Name) {
  try {
    return std::make_unique<TFileStream>(Name);
  } catch (...) {
    throw EPrinter("File Error: " + Name);
  }
}

std::string CloseWebPageFile(std::unique_ptr<TFileStream>& PageFile) {
  std::unique_ptr<TFileStream> file = std::move(PageFile);
  file->Close();
  return file->FileName();
}

std::string NavigationLine(const std::string& FileName, std::int32_t PageNo, bool UseFileName, bool LastPage,
                           std::string_view PrevLinkText, std::string_view NextLinkText) {
  std::string links;
  auto link = [&](std::int32_t page, std::string_view text) {
    if (!links.empty()) links += ' ';
    links += "<A HREF=\"";
    links += WebPageFileName(FileName, page, UseFileName, false);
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

void AppendCharsetMeta(std::string& Out) {
  Out += "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n";
}

void AppendTableStart(std::string& Out, std::int32_t Width) {
  Out += "<TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=";
  AppendInt(Out, Width);
  Out += ">\r\n";
}

void AppendFontStyle(std::string& Out, const TFont& Font, std::string_view Separator) {
  Out += "font-size: ";
  AppendInt(Out, Font.Size);
  Out += "pt;";
  Out += Separator;
  Out += "font-family: ";
  AppendHTMLEscaped(Out, Font.Name, true);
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
    Out += Font.StrikeOut() ? (Font.Underline() ? "text-decoration: underline line-through;"
                                                : "text-decoration: line-through;")
                            : "text-decoration: underline;";
  }
}

std::string ColorToHTML(TColor Color) {
  static constexpr char hex[] = "0123456789ABCDEF";
  TColor rgb = ColorToRGB(Color);
  std::string s = "#";
  for (int shift : {0, 8, 16}) {
    unsigned byte = (rgb >> shift) & 0xFF;
    s += hex[byte >> 4];
    s += hex[byte & 15];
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
        if (!InAttribute) continue;
        entity = "&quot;";
    }
    Out.append(Text.data() + from, i - from);
    Out += entity;
    from = i + 1;
  }
  Out.append(Text.data() + from, Text.size() - from);
}

}  // namespace velto
