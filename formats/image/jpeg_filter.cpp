/*
 * Binds the shared page image writer to JPEG; its base keeps only a reference to JPEGVariant,
 * hence the static lifetime.
 */
#include "formats/image/jpeg_filter.h"

namespace velto {

namespace {
const TPageImageVariant JPEGVariant{.FileKind = [](std::string_view) { return TPictureFile::pfJPEG; }};
}  // namespace

TJPEGFilter::TJPEGFilter(std::string FileName) : TPageImageFilter(std::move(FileName), Format, JPEGVariant) {}

}  // namespace velto
