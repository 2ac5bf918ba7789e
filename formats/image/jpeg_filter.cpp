/*
 * Binds the shared page image writer to the JPEG options and answers JPEG for every extension.
 */
#include "formats/image/jpeg_filter.h"

namespace velto {

namespace {
const TPageImageFormat JPEGFormat{[]() -> TPageImageOptions& { return JPEGFilterOptions(); },
                                  [](std::string_view) { return TPictureFile::pfJPEG; }};
}  // namespace

TJPEGFilter::TJPEGFilter(std::string FileName) : TPageImageFilter(std::move(FileName), Format, JPEGFormat) {}

}  // namespace velto
