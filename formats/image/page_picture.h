// What the two page image writers share: the page picture, the drawing of a page's runs into it,
// the names of the page files and the saving of a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/report_item.h"
#include "platform/classlib/bitmap.h"
#include "platform/classlib/pixel_format.h"

namespace velto {

// The file of page PageNo. UseFileName: PageFileName of the job file (Sales0001.bmp); otherwise
// the job file's directory, IMG, the number in at least four digits and the job file's extension
// (IMG0001.bmp).
std::string PicturePageFileName(std::string_view FileName, std::int32_t PageNo, bool UseFileName);

// A white picture of the page at 96 pixels per inch: MicronsToPixels of the page's width and
// height (µm), set in that order, then the colour depth.
std::unique_ptr<TBitmap> CreatePagePicture(std::int32_t PageWidth, std::int32_t PageHeight,
                                           TPixelFormat Format);

// The picture for a new page: Previous made white again, with a fresh canvas, when it has the
// page's size and Format (as CreatePagePicture would make it), else a new one. Reusing the
// picture spares allocating, and the system zeroing, several megabytes a page.
std::unique_ptr<TBitmap> ReusePagePicture(std::unique_ptr<TBitmap> Previous, std::int32_t PageWidth,
                                          std::int32_t PageHeight, TPixelFormat Format);

// The DrawText flags of a run: no prefix, tabs expanded, one line, word break, and the alignment.
std::uint32_t RunTextFormat(TAlignment Alignment);

// The rectangle of a run in pixels: from px(Left), px(Top), px(Width) and px(Height), each
// converted on its own. It starts at the anchor Left, not at TextLeft.
TRect RunRect(const TReportItem& Item);

// Draws the text runs of Band, which must already be in drawing order, each in its font and, when
// its background is not white, on a box of that colour; the brush is clear after every run.
void DrawRuns(TBitmap& Picture, const TReportBand& Band);

enum class TPictureFile : std::uint8_t { pfNone, pfBitmap, pfJPEG };

// What the bitmap writer saves for a job file with the extension Ext: ".BMP" a bitmap, ".JPG" or
// ".JPEG" a JPEG image (case ignored), anything else nothing.
TPictureFile PictureFileOfExtension(std::string_view Ext);

// Saves Picture to Name as a bitmap or a JPEG image. Any failure raises EPrinter with
// "File Error: " and Name.
void SavePagePicture(const TBitmap& Picture, TPictureFile Kind, const std::string& Name);

}  // namespace velto
