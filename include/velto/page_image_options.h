// What the options of the page image writers share: the colour depth of the pictures and the
// naming of the page files.
#pragma once

#include <velto/filter_options.h>
#include <velto/pixel_format.h>

namespace velto {

class TPageImageOptions : public TVeltoFilterOptions {
 public:
  using TVeltoFilterOptions::TVeltoFilterOptions;

  TPixelFormat PixelFormat = pf8bit;  // colour depth of the page pictures (PNG's: pf24bit)
  bool UseFileName = false;           // page files named after the job file instead of IMG0001
};

// The options programs set by name (bmp.pixelformat), in the order they are listed, for the
// options class T of a page image writer.
template <class T>
inline constexpr TOptionField PageImageOptionFields[] = {
    {"pixelformat", TOptionKind::okPixelFormat, &OptionFieldOf<T, &TPageImageOptions::PixelFormat>},
    {"usefilename", TOptionKind::okYesNo, &OptionFieldOf<T, &TPageImageOptions::UseFileName>},
};

}  // namespace velto
