#include "formats/image/page_image_filter.h"

#include <exception>

#include "core/page_file_error.h"
#include "core/text_helpers.h"
#include <velto/exceptions.h>

namespace velto {

std::string TPageImageFilter::PageFileOf(std::int32_t PageNo) const {
  return PicturePageFileName(FileName, PageNo, OptionsAs<TPageImageOptions>().UseFileName);
}

void TPageImageFilter::StartJob() {
  Queue.reset();  // the workers of a job left unfinished
  PageJob.reset();
  Pictures = std::make_unique<TPagePictureCache>();
  TVeltoFilter::StartJob();
  if (Threads > 1 && Variant.FileKind(ExtractFileExt(FileName)) != TPictureFile::pfNone) {
    Bitmap.reset();
    Queue = std::make_unique<TPagePictureQueue>(Threads,
                                                [this](const std::string& Name) { NoteFileWritten(Name); });
  }
}

void TPageImageFilter::FinishJob() {
  if (Queue) {
    // The workers are gone however this ends.
    std::unique_ptr<TPagePictureQueue> queue = std::move(Queue);
    queue->Finish();
  }
  Pictures.reset();
  TVeltoFilter::FinishJob();
}

void TPageImageFilter::StartPage() {
  TVeltoFilter::StartPage();
  if (Queue) {
    PageJob = std::make_unique<TPagePictureJob>();
    PageJob->PageWidth = PageWidth;
    PageJob->PageHeight = PageHeight;
    PageJob->PixelFormat = OptionsAs<TPageImageOptions>().PixelFormat;
    return;
  }
  try {
    Bitmap = ReusePagePicture(std::move(Bitmap), PageWidth, PageHeight, OptionsAs<TPageImageOptions>().PixelFormat);
  } catch (...) {
    // A picture that cannot be made (a paper too large for one) is the failure of the page's file,
    // named as the failures of saving it are, with what went wrong.
    ThrowPageFileError(PageFileOf(PageNo));
  }
}

void TPageImageFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  if (Queue)
    PageJob->CopyRuns(Band);
  else {
    if (!Pictures) Pictures = std::make_unique<TPagePictureCache>();
    try {
      DrawRuns(*Bitmap, Band, *Pictures);
    } catch (...) {
      // A picture whose data are corrupt fails its page's file, with what is wrong with it.
      ThrowPageFileError(PageFileOf(PageNo));
    }
  }
}

void TPageImageFilter::FinishPage() {
  const std::string name = PageFileOf(PageNo);
  const TPictureFile kind = Variant.FileKind(ExtractFileExt(FileName));
  if (Queue) {
    PageJob->Name = name;
    PageJob->Kind = kind;
    Queue->Add(std::move(PageJob));
  } else if (kind != TPictureFile::pfNone) {
    SavePagePicture(*Bitmap, kind, name);  // the picture is kept for the next page
    NoteFileWritten(name);
  }
  TVeltoFilter::FinishPage();
}

void TPageImageFilter::AbandonJob() {
  Queue.reset();
  PageJob.reset();
  Pictures.reset();
  TVeltoFilter::AbandonJob();
}

}  // namespace velto
