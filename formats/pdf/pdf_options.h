// Options of the PDF writer: the document information texts.
#pragma once

#include <string>

#include "registry/filter_options.h"

namespace velto {

class TPDFFilterOptions : public TVeltoFilterOptions {
 public:
  TPDFFilterOptions();
  // Registers or withdraws TPDFFilter.
  void SetVisible(bool Value) override;

  std::string Creator;
  std::string Title;
  std::string Author;
  std::string Keywords;
  std::string Subject;
  // The /CreationDate day as yyyymmdd; empty for today's local date. Set it to make whole files
  // reproducible.
  std::string CreationDate;
};

}  // namespace velto
