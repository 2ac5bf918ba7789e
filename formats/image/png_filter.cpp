/*
 * Builds the PNG writer by handing the shared page image base its options accessor and a fixed
 * file kind.
 */
#include "formats/image/png_filter.h"

namespace velto {

namespace {
const TPageImageFormat PNGFormat{[]() -> TPageImageOptions& { return PNGFilterOptions(); },
                                 [](std::string_view) { return TPictureFile::pfPNG; }};
}  // namespace

TPNGFilter::TPNGFilter(std::string FileName) : TPageImageFilter(std::move(FileName), Format, PNGFormat) {}

}  // namespace velto
