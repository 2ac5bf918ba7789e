// What the page image writers share: the page picture, the drawing of a page's runs into it,
// the names of the page files and the saving of a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/report_item.h"
#include "platform/classlib/bitmap.h"
#include "platform/classlib/streams.h"
#include <velto/pixel_format.h>

namespace velto {

// The file of page PageNo. UseFileName: PageFileName of the job file (Sales0001.bmp); otherwise
// the job file's directory, IMG, the number in at least four digits and the job file's extension
// (IMG0001.bmp).
std::string PicturePageFileName(std::string_view FileName, std::int32_t PageNo, bool UseFileName);

// The pixels of a side of the page picture: MicronsToPixels of the side (µm), and at least 1, so
// that a paper of less than a pixel still gives a picture that readers open.
std::int32_t PagePixels(std::int32_t Microns);

// The memory of the page's picture (µm): TBitmap::BytesOf its PagePixels.
std::int64_t PagePictureBytes(std::int32_t PageWidth, std::int32_t PageHeight);

// A white picture of the page at 96 pixels per inch: PagePixels of the page's width and height
// (µm), set in that order, then the colour depth.
std::unique_ptr<TBitmap> CreatePagePicture(std::int32_t PageWidth, std::int32_t PageHeight,
                                           TPixelFormat PixelFormat);

// The picture for a new page: Previous made white again, with a fresh canvas, when it has the
// page's size and PixelFormat (as CreatePagePicture would make it), else a new one. Reusing the
// picture spares allocating, and the system zeroing, several megabytes a page.
std::unique_ptr<TBitmap> ReusePagePicture(std::unique_ptr<TBitmap> Previous, std::int32_t PageWidth,
                                          std::int32_t PageHeight, TPixelFormat PixelFormat);

// The DrawText flags of every run: no prefix, tabs expanded, one line, word break, left-aligned and
// not clipped. RunRect already starts where the aligned text starts, so the text is drawn from
// its left edge whatever the run's alignment; and as the rectangle is the text's own box, clipping
// to it could only cut the glyphs that reach beyond their cells (italic overhangs, accents above
// the ascent): the picture's edge is the only clip.
std::uint32_t RunTextFlags();

// The box of a run's text in pixels: from px(TextLeft) and px(Top), as wide and as high as the text
// measured in pixels (PixelsOf of Width and Height), so that the lowest row of descenders and the
// last column are inside it.
TRect RunRect(const TReportItem& Item);

// The fewest pixels that measure at least Microns: for a length that PixelsToMicrons gave, the
// pixels it was measured from, which MicronsToPixels may give one short.
std::int32_t PixelsOf(std::int32_t Microns);

// Draws the text runs of Band, which must already be in drawing order, each in its font and, when
// its background is not white, on a box of that colour; the brush is clear after every run. A run
// with characters beyond Windows-1252 is drawn from its UTF-8 text (Unicode), each character from
// the face that measured it.
void DrawRuns(TBitmap& Picture, const TReportBand& Band);

enum class TPictureFile : std::uint8_t { pfNone, pfBitmap, pfJPEG, pfPNG };

// What the bitmap writer saves for a job file with the extension Ext: ".BMP" a bitmap, ".JPG" or
// ".JPEG" a JPEG image (case ignored), anything else nothing.
TPictureFile PictureFileOfExtension(std::string_view Ext);

// Saves Picture to Name as a bitmap, a JPEG or a PNG image (WritePagePicture, then
// ClosePagePicture). Any failure raises EPrinter with "File Error: ", Name and the cause
// (PageFileError), the cause nested in it.
void SavePagePicture(const TBitmap& Picture, TPictureFile Kind, const std::string& Name);

// Writes Picture as the file Name, of a kind other than pfNone, into a stream that is not closed
// yet: until ClosePagePicture its bytes wait in a temporary file, which the stream removes when it
// is destroyed unclosed. Any failure raises PageFileError of Name.
std::unique_ptr<TFileStream> WritePagePicture(const TBitmap& Picture, TPictureFile Kind,
                                              const std::string& Name);
// Puts the file of File in place; a failure raises PageFileError of its name.
void ClosePagePicture(TFileStream& File);

}  // namespace velto
