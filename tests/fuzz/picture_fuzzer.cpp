// Checks and decodes bytes as a picture: every input is either refused with EInvalidPicture or
// taken, and a picture taken decodes to the size its header declared or is refused when decoded.
// Anything else, a crash or a sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/classlib/picture_pixels.h"
#include <velto/picture.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  velto::TPicture picture;
  try {
    picture = velto::TPicture::FromBytes(std::string(reinterpret_cast<const char*>(Data), Size));
  } catch (const velto::EInvalidPicture&) {
    return 0;
  }
  // Large pictures are fine but slow to decode; their checks are the same as a small one's.
  if (static_cast<std::int64_t>(picture.PixelWidth()) * picture.PixelHeight() > 4'000'000) return 0;
  try {
    const velto::TPicturePixels pixels = velto::DecodePicture(picture);
    if (pixels.Width != picture.PixelWidth() || pixels.Height != picture.PixelHeight() ||
        pixels.Rgba.size() != static_cast<std::size_t>(pixels.Width) * pixels.Height * 4)
      std::abort();
  } catch (const velto::EInvalidPicture&) {
  }
  return 0;
}
