// The palette of an 8-bit picture, chosen from the picture's own colours.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <velto/graphics.h>

namespace velto {

class TBitmap;

// At most Size (1 to 256) colours for Picture, as 0x00BBGGRR: first Kept, in its order (system
// colours resolved, repeats left out, those beyond Size dropped), so that the colours a page was
// drawn in stay exactly what they were; then Picture's other colours: each of them when they fit
// in the entries left, otherwise the means of the boxes a median cut of them (by their pixels,
// at 5 bits a channel) makes, one entry a box. The palette is never empty: an empty picture
// without Kept gives white.
std::vector<TColor> ChoosePalette(const TBitmap& Picture, std::span<const TColor> Kept,
                                  std::size_t Size = 256);

}  // namespace velto
