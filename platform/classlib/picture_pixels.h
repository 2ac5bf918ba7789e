// A picture's pixels, decoded from its PNG or JPEG bytes: for the writers that draw pictures
// themselves (page images) or store them decoded (a PDF's PNG pictures).
#pragma once

#include <cstdint>
#include <vector>

#include <velto/picture.h>

namespace velto {

struct TPicturePixels {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // Four bytes a pixel, R, G, B and alpha (255 opaque), rows from the top; the colours are not
  // multiplied by alpha.
  std::vector<std::uint8_t> Rgba;
};

// Decodes Picture. Raises EInvalidPicture when its data are corrupt (the checks made when the
// picture was created read only its structure).
TPicturePixels DecodePicture(const TPicture& Picture);

}  // namespace velto
