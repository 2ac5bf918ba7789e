// Options of the CSS2 positioned writer, kept apart from the HTML table writer's.
#pragma once

#include <string>

#include <velto/filter_options.h>

namespace velto {

class TCSS2FilterOptions : public TVeltoFilterOptions {
 public:
  TCSS2FilterOptions();

  std::string PrevLinkText;  // content of the link to the previous page, HTML text
  std::string NextLinkText;  // content of the link to the next page, HTML text
  std::string Title;         // content of every page's TITLE element, HTML text
  bool UseFileName = false;  // page files named after the job file instead of RPT0001.HTM
};

// The options every CSS2 job reads.
TCSS2FilterOptions& CSS2FilterOptions();

// The options programs set by name (css2.title), in the order they are listed.
inline constexpr TOptionField CSS2OptionFields[] = {
    {"prevlinktext", TOptionKind::okText, &OptionFieldOf<TCSS2FilterOptions, &TCSS2FilterOptions::PrevLinkText>},
    {"nextlinktext", TOptionKind::okText, &OptionFieldOf<TCSS2FilterOptions, &TCSS2FilterOptions::NextLinkText>},
    {"title", TOptionKind::okText, &OptionFieldOf<TCSS2FilterOptions, &TCSS2FilterOptions::Title>},
    {"usefilename", TOptionKind::okYesNo, &OptionFieldOf<TCSS2FilterOptions, &TCSS2FilterOptions::UseFileName>},
};

}  // namespace velto
