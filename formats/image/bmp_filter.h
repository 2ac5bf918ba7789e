// The bitmap page image writer: every report page drawn at 96 pixels per inch and saved, one file
// per page, as a Windows bitmap, or as a JPEG image when the job file is named .JPG or .JPEG; any
// other extension saves nothing. The job file only gives the page files their folder, name and
// extension; it stays empty and is deleted at the end of the job.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/velto_filter.h"
#include "platform/classlib/bitmap.h"

namespace velto {

class TBMPFilter : public TVeltoFilter {
 public:
  static constexpr std::string_view FilterName = "Bitmap File";
  static constexpr std::string_view Description = "Bitmap File";
  static constexpr std::string_view Extension = "BMP";

  using TVeltoFilter::TVeltoFilter;

  std::string GetDescription() const override { return std::string(Description); }
  std::string GetExtension() const override { return std::string(Extension); }
  std::string GetFilterName() const override { return std::string(FilterName); }

 protected:
  // Draws the whole page, in the order the host drew its runs.
  void ProcessBand(TReportBand& Band) override;
  // Makes the page picture (reusing the last page's) at the options' PixelFormat.
  void StartPage() override;
  // Saves the picture to the page file (named by the options' UseFileName); the picture is kept for
  // the next page.
  void FinishPage() override;
  // Receives each page as one band.
  void StartJob() override;
  // Closes the job file and deletes it when empty.
  void FinishJob() override;

  std::unique_ptr<TBitmap> Bitmap;  // the current page's picture, reused by the next page
};

}  // namespace velto
