// Options of the JPEG page image writer.
#pragma once

#include <velto/page_image_options.h>

namespace velto {

class TJPEGFilterOptions : public TPageImageOptions {
 public:
  TJPEGFilterOptions();
};

// The options every job of the JPEG page image writer reads.
TJPEGFilterOptions& JPEGFilterOptions();

}  // namespace velto
