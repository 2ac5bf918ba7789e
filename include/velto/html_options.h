// Options of the HTML table writer.
#pragma once

#include <string>

#include <velto/filter_options.h>

namespace velto {

class THTMLFilterOptions : public TVeltoFilterOptions {
 public:
  THTMLFilterOptions();

  std::string PrevLinkText;  // content of the link to the previous page, HTML text
  std::string NextLinkText;  // content of the link to the next page, HTML text
  bool UseFileName = false;  // page files named after the job file instead of RPT0001.HTM
  std::string Title;         // content of every page's TITLE element, HTML text
};

// The options every HTML job reads.
THTMLFilterOptions& HTMLFilterOptions();

// The options programs set by name (html.title), in the order they are listed.
inline constexpr TOptionField HTMLOptionFields[] = {
    {"prevlinktext", TOptionKind::okText, &OptionFieldOf<THTMLFilterOptions, &THTMLFilterOptions::PrevLinkText>},
    {"nextlinktext", TOptionKind::okText, &OptionFieldOf<THTMLFilterOptions, &THTMLFilterOptions::NextLinkText>},
    {"usefilename", TOptionKind::okYesNo, &OptionFieldOf<THTMLFilterOptions, &THTMLFilterOptions::UseFileName>},
    {"title", TOptionKind::okText, &OptionFieldOf<THTMLFilterOptions, &THTMLFilterOptions::Title>},
};

}  // namespace velto
