// Options of the bitmap page image writer.
#pragma once

#include <velto/page_image_options.h>

namespace velto {

class TBMPFilterOptions : public TPageImageOptions {
 public:
  TBMPFilterOptions();
};

// The options every job of the bitmap page image writer reads.
TBMPFilterOptions& BMPFilterOptions();

}  // namespace velto
