// What the page image writers share: every report page drawn at 96 pixels per inch into a picture
// of the paper's size and saved, one file per page. The job file only gives the page files their
// folder, name and extension; it stays empty and is deleted at the end of the job.
#pragma once

#include <memory>
#include <string>

#include "core/velto_filter.h"
#include "formats/image/page_image_options.h"
#include "formats/image/page_picture.h"
#include "platform/classlib/bitmap.h"

namespace velto {

// The parts of a page image writer that differ between the formats.
struct TPageImageFormat {
  TPageImageOptions& (*Options)();
  // The kind of file a page is saved as, from the job file's extension (with its dot).
  TPictureFile (*FileKind)(std::string_view Extension);
};

class TPageImageFilter : public TVeltoFilter {
 public:
  TPageImageFilter(std::string FileName, const TFormatDescriptor& Descriptor, const TPageImageFormat& Format)
      : TVeltoFilter(std::move(FileName), Descriptor), ImageFormat(Format) {}

 protected:
  // Draws the whole page, in the order the host drew its runs.
  void ProcessBand(TReportBand& Band) override;
  // Makes the page picture (reusing the last page's) at the options' PixelFormat. A picture that
  // cannot be made raises EPrinter with "File Error: ", the page file's name and the cause.
  void StartPage() override;
  // Saves the picture to the page file (named by the options' UseFileName); the picture is kept for
  // the next page.
  void FinishPage() override;
  // Receives each page as one band.
  void StartJob() override;

  std::unique_ptr<TBitmap> Bitmap;  // the current page's picture, reused by the next page

 private:
  const TPageImageFormat& ImageFormat;
};

}  // namespace velto
