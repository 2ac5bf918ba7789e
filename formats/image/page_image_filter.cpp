#include "formats/image/page_image_filter.h"

#include <exception>

#include "core/text_helpers.h"
#include "platform/classlib/exceptions.h"

namespace velto {

void TPageImageFilter::StartJob() {
  TVeltoFilter::StartJob();
  GroupLines = false;
}

void TPageImageFilter::StartPage() {
  TVeltoFilter::StartPage();
  try {
    Bitmap = ReusePagePicture(std::move(Bitmap), PageWidth, PageHeight, ImageFormat.Options().PixelFormat);
  } catch (const std::exception& e) {
    // A picture that cannot be made (a paper too large for one) is the failure of the page's file,
    // named as the failures of saving it are, with what went wrong.
    const std::string name = PicturePageFileName(FileName, PageNo, ImageFormat.Options().UseFileName);
    std::throw_with_nested(EPrinter("File Error: " + name + ": " + e.what()));
  }
}

void TPageImageFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  SortByOrder(Band);
  DrawRuns(*Bitmap, Band);
}

void TPageImageFilter::FinishPage() {
  const TBitmap& picture = *Bitmap;  // kept for the next page
  const std::string name = PicturePageFileName(FileName, PageNo, ImageFormat.Options().UseFileName);
  const TPictureFile kind = ImageFormat.FileKind(ExtractFileExt(FileName));
  if (kind != TPictureFile::pfNone) {
    SavePagePicture(picture, kind, name);
    NoteFileWritten(name);
  }
  TVeltoFilter::FinishPage();
}

}  // namespace velto
