// The JPEG page image writer (see TPageImageFilter): each page saved as a JPEG image, whatever the
// job file's extension.
#pragma once

#include <string>

#include "formats/image/page_image_filter.h"
#include <velto/format_descriptor.h>
#include <velto/jpeg_options.h>

namespace velto {

class TJPEGFilter : public TPageImageFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "jpeg",
      .FilterName = "JPEG File",
      .Description = "JPEG File",
      .Extension = "JPG",
      .Options = PageImageOptionFields<TJPEGFilterOptions>,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return JPEGFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TJPEGFilterOptions>,
      .PageFiles = true,
      .Replay = TPageReplay::prAsDrawn};

  explicit TJPEGFilter(std::string FileName);
};

}  // namespace velto
