// What the page image writers share: the page picture, the drawing of a page's runs into it,
// the names of the page files and the saving of a picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/report_item.h"
#include "platform/classlib/bitmap.h"
#include "platform/classlib/picture_pixels.h"
#include "platform/classlib/picture_scaling.h"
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

// The picture for a new page: Previous made white again at PixelFormat (with the default palette),
// with a fresh canvas, when it has the page's size (as CreatePagePicture would make it), else a
// new one. Reusing the picture spares allocating, and the system zeroing, several megabytes a page.
std::unique_ptr<TBitmap> ReusePagePicture(std::unique_ptr<TBitmap> Previous, std::int32_t PageWidth,
                                          std::int32_t PageHeight, TPixelFormat PixelFormat);

enum class TPictureFile : std::uint8_t { pfNone, pfBitmap, pfJPEG, pfPNG };

// The depth a page is drawn at for the PixelFormat asked for: at 8 bits in true colour
// (pf24bit), so that the palette can be chosen from the finished page (ReducePagePicture); every
// other depth as it is.
TPixelFormat PageDrawingFormat(TPixelFormat PixelFormat);

// The colours the items of Band are drawn in, the ones an 8-bit page keeps exactly: white (the
// paper), then the runs' backgrounds and text colours in drawing order, then the lines' and boxes'
// pens and fills; each once.
std::vector<TColor> PageColors(const TReportBand& Band);

// Makes a page drawn at PageDrawingFormat(PixelFormat) the picture of PixelFormat that is saved as
// Kind: at 8 bits a bitmap or PNG picture gets a palette of Colors (PageColors of its bands) and
// its other colours as near as 256 entries allow (ChoosePalette); a JPEG image has no palette and
// is compressed from the page's own colours, so it stays in true colour.
void ReducePagePicture(TBitmap& Picture, TPixelFormat PixelFormat, TPictureFile Kind,
                       std::span<const TColor> Colors);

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

// The pictures of a job's pages, each decoded once and scaled once for each box it is drawn in:
// a logo on every page costs one decoding and one scaling in the whole job. Bounded: the
// MaxPictures pictures used last are kept, and fewer while they hold more than MaxBytes (decoded
// and scaled pixels; the one being drawn always stays); for each, its MaxSizes scalings used last.
// A picture whose data are corrupt raises EInvalidPicture at every use. Safe to share between
// threads: a picture is decoded by the first to need it while the others wait for it, different
// pictures at the same time.
class TPagePictureCache {
 public:
  static constexpr std::size_t MaxPictures = 8;
  static constexpr std::size_t MaxSizes = 4;
  static constexpr std::int64_t MaxBytes = std::int64_t{64} << 20;

  // Part (of the scaled picture, see ScalePixels) of Picture scaled to Width x Height.
  std::shared_ptr<const TScaledPixels> Scaled(const TPicture& Picture, std::int32_t Width,
                                              std::int32_t Height, const TRect& Part);
  // How many decodings and scalings were made: what the tests count.
  std::size_t Decodings() const { return DecodeCount; }
  std::size_t Scalings() const { return ScaleCount; }
  // How many pictures are kept.
  std::size_t Held() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Entries.size();
  }

 private:
  struct TEntry {
    TPicture Picture;
    std::mutex Mutex;  // held while it is decoded or scaled
    bool Decoded = false;
    std::exception_ptr Error;
    std::unique_ptr<const TPicturePixels> Pixels;
    std::vector<std::shared_ptr<const TScaledPixels>> Sizes;  // the one used last at the end
    std::int64_t Bytes = 0;                                   // what Cache counts for it
    std::uint64_t Used = 0;                                   // when it was used last
  };
  mutable std::mutex Mutex;  // of the fields below and of the entries' Bytes and Used
  std::vector<std::shared_ptr<TEntry>> Entries;
  std::int64_t Bytes = 0;
  std::uint64_t Clock = 0;
  std::atomic<std::size_t> DecodeCount{0}, ScaleCount{0};
};

// Draws the items of Band, which must already be in drawing order, each over those before it:
// - a text run in its font and, when its background is not white, on a box of that colour; the
//   brush is clear after every run. A run with characters beyond Windows-1252 is drawn from its
//   UTF-8 text (Unicode), each character from the face that measured it;
// - a line from end to end, as wide as its pen (PenPixels), solid or dashed;
// - a box filled with its fill, then framed by its pen, the border centred on its edges;
// - a picture scaled to its box (Pictures holds the decoded and scaled pixels), blended over what
//   is below by its transparency.
// Positions are the pixels nearest to the items' micrometres (DrawingPixels), so that a line on a
// box's edge runs along the middle of its border.
void DrawRuns(TBitmap& Picture, const TReportBand& Band, TPagePictureCache& Pictures);
// The same with pictures decoded for this band alone.
void DrawRuns(TBitmap& Picture, const TReportBand& Band);

// A length or position of a drawing (µm) in pixels at 96 per inch, unrounded.
double DrawingPixels(std::int32_t Microns);
// The width of a pen (µm) in whole pixels: the nearest, and at least 1 for a pen that draws.
int PenPixels(std::int32_t Microns);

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
