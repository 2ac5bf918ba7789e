#include "formats/image/page_image_filter.h"

#include "core/text_helpers.h"

namespace velto {

void TPageImageFilter::StartJob() {
  TVeltoFilter::StartJob();
  GroupLines = false;
}

void TPageImageFilter::StartPage() {
  TVeltoFilter::StartPage();
  Bitmap = ReusePagePicture(std::move(Bitmap), PageWidth, PageHeight, ImageFormat.Options().PixelFormat);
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
