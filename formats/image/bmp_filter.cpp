/*
 * Binds the shared page image writer to a file kind chosen by extension.
 */
#include "formats/image/bmp_filter.h"

namespace velto {

namespace {
const TPageImageVariant BMPVariant{.FileKind = &PictureFileOfExtension};
}  // namespace

TBMPFilter::TBMPFilter(std::string FileName) : TPageImageFilter(std::move(FileName), Format, BMPVariant) {}

}  // namespace velto
