// Options of the PNG page image writer.
#pragma once

#include <velto/page_image_options.h>

namespace velto {

class TPNGFilterOptions : public TPageImageOptions {
 public:
  TPNGFilterOptions();
};

// The options every job of the PNG page image writer reads.
TPNGFilterOptions& PNGFilterOptions();

}  // namespace velto
