/*
 * Sets up the shared page image writer for PNG.
 */
#include "formats/image/png_filter.h"

namespace velto {

namespace {
// The argument is ignored: the kind is fixed.
const TPageImageVariant PNGVariant{.FileKind = [](std::string_view) { return TPictureFile::pfPNG; }};
}  // namespace

TPNGFilter::TPNGFilter(std::string FileName) : TPageImageFilter(std::move(FileName), Format, PNGVariant) {}

}  // namespace velto
