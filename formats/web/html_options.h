// Options of the HTML table writer.
#pragma once

#include <string>

#include "registry/filter_options.h"

namespace velto {

class THTMLFilterOptions : public TVeltoFilterOptions {
 public:
  THTMLFilterOptions();
  // Registers or withdraws THTMLFilter.
  void SetVisible(bool Value) override;

  std::string PrevLinkText;  // content of the link to the previous page, HTML text
  std::string NextLinkText;  // content of the link to the next page, HTML text
  bool UseFileName = false;  // page files named after the job file instead of RPT0001.HTM
  std::string Title;         // content of every page's TITLE element, HTML text
};

}  // namespace velto
