#include "formats/image/bmp_filter.h"

#include "core/text_helpers.h"
#include "formats/image/page_picture.h"
#include "registry/velto_options.h"

namespace velto {

void TBMPFilter::StartJob() {
  TVeltoFilter::StartJob();
  GroupLines = false;
}

void TBMPFilter::StartPage() {
  TVeltoFilter::StartPage();
  Bitmap = ReusePagePicture(std::move(Bitmap), PageWidth, PageHeight, VeltoFilters().BMPOptions->PixelFormat);
}

void TBMPFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  SortByOrder(Band);
  DrawRuns(*Bitmap, Band);
}

void TBMPFilter::FinishPage() {
  const TBitmap& picture = *Bitmap;  // kept for the next page
  const std::string name = PicturePageFileName(FileName, PageNo, VeltoFilters().BMPOptions->UseFileName);
  const TPictureFile kind = PictureFileOfExtension(ExtractFileExt(FileName));
  if (kind != TPictureFile::pfNone) {
    SavePagePicture(picture, kind, name);
    NoteFileWritten(name);
  }
  TVeltoFilter::FinishPage();
}

void TBMPFilter::FinishJob() { FinishJobRemovingEmptyFile(); }

}  // namespace velto
