/*
 * Binds the shared page image writer to the bitmap options and lets the job file's extension
 * choose the file kind.
 */
#include "formats/image/bmp_filter.h"

namespace velto {

namespace {
const TPageImageFormat BMPFormat{[]() -> TPageImageOptions& { return BMPFilterOptions(); },
                                 &PictureFileOfExtension};
}  // namespace

TBMPFilter::TBMPFilter(std::string FileName) : TPageImageFilter(std::move(FileName), Format, BMPFormat) {}

}  // namespace velto
