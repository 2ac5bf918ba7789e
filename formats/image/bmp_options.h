// Options of the bitmap page image writer.
#pragma once

#include "platform/classlib/pixel_format.h"
#include "registry/filter_options.h"

namespace velto {

class TBMPFilterOptions : public TVeltoFilterOptions {
 public:
  // Registers or withdraws TBMPFilter.
  void SetVisible(bool Value) override;

  TPixelFormat PixelFormat = pf8bit;  // colour depth of the page pictures
  bool UseFileName = false;           // page files named after the job file instead of IMG0001
};

}  // namespace velto
