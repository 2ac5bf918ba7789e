#include "formats/image/jpeg_filter.h"

#include "formats/image/page_picture.h"
#include "registry/velto_options.h"

namespace velto {

void TJPEGFilter::StartJob() {
  TVeltoFilter::StartJob();
  GroupLines = false;
}

void TJPEGFilter::StartPage() {
  TVeltoFilter::StartPage();
  Bitmap =
      ReusePagePicture(std::move(Bitmap), PageWidth, PageHeight, VeltoFilters().JPEGOptions->PixelFormat);
}

void TJPEGFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  SortByOrder(Band);
  DrawRuns(*Bitmap, Band);
}

void TJPEGFilter::FinishPage() {
  const TBitmap& picture = *Bitmap;  // kept for the next page
  const std::string name = PicturePageFileName(FileName, PageNo, VeltoFilters().JPEGOptions->UseFileName);
  SavePagePicture(picture, TPictureFile::pfJPEG, name);
  NoteFileWritten(name);
  TVeltoFilter::FinishPage();
}

void TJPEGFilter::FinishJob() { FinishJobRemovingEmptyFile(); }

}  // namespace velto
