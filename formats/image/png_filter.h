// The PNG page image writer (see TPageImageFilter): each page saved as a PNG image, whatever the
// job file's extension: lossless, a palette image at 8 bits and fewer, RGB above (TPNGImage).
#pragma once

#include <string>

#include "formats/image/page_image_filter.h"
#include <velto/format_descriptor.h>
#include <velto/png_options.h>

namespace velto {

class TPNGFilter : public TPageImageFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "png",
      .FilterName = "PNG File",
      .Description = "PNG File",
      .Extension = "PNG",
      .Options = PageImageOptionFields<TPNGFilterOptions>,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return PNGFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TPNGFilterOptions>,
      .PageFiles = true,
      .Replay = TPageReplay::prAsDrawn};

  explicit TPNGFilter(std::string FileName);
};

}  // namespace velto
