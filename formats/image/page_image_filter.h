// What the page image writers share: every report page drawn at 96 pixels per inch into a picture
// of the paper's size and saved, one file per page. The job file only gives the page files their
// folder, name and extension; it stays empty and is deleted at the end of the job.
//
// With more than one thread (SetThreads) the pages are drawn and saved by workers, the same files
// as on one thread, each put in place and reported in page order as soon as it and the pages
// before it are complete (TPagePictureQueue). A failure is raised from the end of the page that
// failed or from a later EndPage or Finish; the pages after it are abandoned. A job left without
// Finish keeps only the files already put in place; no worker outlives the filter.
#pragma once

#include <memory>
#include <string>

#include "core/velto_filter.h"
#include "formats/image/page_picture.h"
#include "formats/image/page_picture_queue.h"
#include "platform/classlib/bitmap.h"
#include <velto/page_image_options.h>

namespace velto {

// What differs between the page image formats (BMP, JPEG, PNG).
struct TPageImageVariant {
  // The kind of file a page is saved as, from the job file's extension (with its dot).
  TPictureFile (*FileKind)(std::string_view Extension);
};

class TPageImageFilter : public TVeltoFilter {
 public:
  TPageImageFilter(std::string FileName, const TFormatDescriptor& Descriptor,
                   const TPageImageVariant& Variant_)
      : TVeltoFilter(std::move(FileName), Descriptor), Variant(Variant_) {}

  std::string PageFileOf(std::int32_t PageNo) const override;

 protected:
  // Draws the whole page, which arrives as one band in the order the host drew its runs (the
  // descriptors' replay as drawn), so that a run covers the runs drawn before it as on the
  // engine's page (with workers: copies its runs).
  void ProcessBand(TReportBand& Band) override;
  // Makes the page picture (reusing the last page's) at the options' PixelFormat. A picture that
  // cannot be made raises EPrinter with "File Error: ", the page file's name and the cause.
  void StartPage() override;
  // Saves the picture to the page file (named by the options' UseFileName); the picture is kept for
  // the next page. With workers: hands the page over.
  void FinishPage() override;
  // Starts the workers when the job may use several threads and its pages are saved at all.
  void StartJob() override;
  // Waits for the workers' pages and puts them in place.
  void FinishJob() override;
  // Stops the workers; the pages not yet in place go unclosed, their names keeping what they had.
  void AbandonJob() override;

  std::unique_ptr<TBitmap> Bitmap;  // the current page's picture, reused by the next page
  // The job's pictures, decoded and scaled once (on one thread; the workers have their own).
  std::unique_ptr<TPagePictureCache> Pictures;

 private:
  const TPageImageVariant& Variant;
  std::unique_ptr<TPagePictureJob> PageJob;  // the page being captured for the workers
  std::unique_ptr<TPagePictureQueue> Queue;  // the workers; none on one thread (declared last:
                                             // destroyed, and joined, first)
};

}  // namespace velto
