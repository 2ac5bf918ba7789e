// Options of the PNG page image writer.
#pragma once

#include <velto/page_image_options.h>

namespace velto {

class TPNGFilterOptions : public TPageImageOptions {
 public:
  // PixelFormat pf24bit (true colour); the bitmap and JPEG writers start at pf8bit.
  TPNGFilterOptions();
};

// The options every job of the PNG page image writer reads.
TPNGFilterOptions& PNGFilterOptions();

}  // namespace velto
