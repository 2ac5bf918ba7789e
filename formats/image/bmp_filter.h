// The bitmap page image writer (see TPageImageFilter): each page saved as a Windows bitmap, or as
// a JPEG image when the job file is named .JPG or .JPEG; any other extension saves nothing.
#pragma once

#include <string>

#include "formats/image/page_image_filter.h"
#include <velto/bmp_options.h>
#include <velto/format_descriptor.h>

namespace velto {

class TBMPFilter : public TPageImageFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "bmp",
      .FilterName = "Bitmap File",
      .Description = "Bitmap File",
      .Extension = "BMP",
      .Options = PageImageOptionFields<TBMPFilterOptions>,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return BMPFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TBMPFilterOptions>,
      .PageFiles = true,
      .Replay = TPageReplay::prAsDrawn};

  explicit TBMPFilter(std::string FileName);
};

}  // namespace velto
