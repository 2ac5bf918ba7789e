// Options of the CSS2 positioned writer, kept apart from the HTML table writer's.
#pragma once

#include <string>

#include "registry/filter_options.h"

namespace velto {

class TCSS2FilterOptions : public TVeltoFilterOptions {
 public:
  TCSS2FilterOptions();
  // Registers or withdraws TCSS2Filter.
  void SetVisible(bool Value) override;

  std::string PrevLinkText;  // content of the link to the previous page, HTML text
  std::string NextLinkText;  // content of the link to the next page, HTML text
  std::string Title;         // content of every page's TITLE element, HTML text
  bool UseFileName = false;  // page files named after the job file instead of RPT0001.HTM
};

}  // namespace velto
