#include "formats/image/page_picture_queue.h"

#include <pthread.h>

#include <algorithm>

#include "core/page_file_error.h"
#include "platform/classlib/bitmap.h"
#include <velto/exceptions.h>

namespace velto {

void TPagePictureJob::CopyRuns(const TReportBand& Band) {
  Items.clear();
  Fonts.clear();
  Drawings.clear();
  Items.reserve(Band.size());
  std::vector<const TFont*> borrowed;  // the band's fonts, each once, in the order of Fonts
  for (const TReportItem* item : Band) {
    Items.push_back(*item);
    Items.back().Link = nullptr;
    if (item->Drawing != nullptr) {
      Drawings.push_back(*item->Drawing);
      Items.back().Drawing = &Drawings.back();
    }
    if (item->Font == nullptr) continue;
    auto at = std::find(borrowed.begin(), borrowed.end(), item->Font);
    if (at == borrowed.end()) {
      borrowed.push_back(item->Font);
      Fonts.push_back(*item->Font);
      at = borrowed.end() - 1;
    }
    Items.back().Font = &Fonts[static_cast<std::size_t>(at - borrowed.begin())];
  }
}

namespace {
// Whether Picture has the size of a page of Job (ReusePagePicture gives it the page's depth).
bool Fits(const TBitmap& Picture, const TPagePictureJob& Job) {
  return Picture.Width() == PagePixels(Job.PageWidth) && Picture.Height() == PagePixels(Job.PageHeight);
}
}  // namespace

TPagePictureQueue::TPagePictureQueue(unsigned Threads, std::function<void(const std::string&)> Done,
                                     std::int64_t Budget)
    : Done(std::move(Done)), Limit(2 * static_cast<std::size_t>(std::max(1u, Threads))), Budget(Budget) {
  try {
    for (unsigned i = 0; i < std::max(1u, Threads); ++i) Workers.emplace_back([this] { Work(); });
  } catch (...) {
    Stop();
    throw;
  }
}

TPagePictureQueue::~TPagePictureQueue() { Stop(); }

void TPagePictureQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Stopping = true;
  }
  WorkReady.notify_all();
  for (std::thread& worker : Workers)
    if (worker.joinable()) worker.join();
  Workers.clear();
  Slots.clear();  // their temporary files go with their streams
  Kept.clear();
  KeptBytes = 0;
}

void TPagePictureQueue::Draw(TSlot& Slot, std::unique_ptr<TBitmap>& Picture) {
  try {
    TPagePictureJob& job = *Slot.Job;
    try {
      Picture = ReusePagePicture(std::move(Picture), job.PageWidth, job.PageHeight,
                                 PageDrawingFormat(job.PixelFormat));
    } catch (...) {
      // As on the engine's thread: a picture that cannot be made is the failure of its file.
      ThrowPageFileError(job.Name);
    }
    TReportBand band;
    band.reserve(job.Items.size());
    for (TReportItem& item : job.Items) band.push_back(&item);
    try {
      DrawRuns(*Picture, band, Pictures);
    } catch (...) {
      ThrowPageFileError(job.Name);  // as on the engine's thread
    }
    try {
      ReducePagePicture(*Picture, job.PixelFormat, job.Kind, PageColors(band));
    } catch (...) {
      ThrowPageFileError(job.Name);
    }
    Slot.File = WritePagePicture(*Picture, job.Kind, job.Name);
  } catch (...) {
    Slot.Error = std::current_exception();
  }
  Slot.Job.reset();
}

TPagePictureQueue::TSlot* TPagePictureQueue::NextPage() const {
  for (const auto& s : Slots)
    if (!s->Taken) return s.get();
  return nullptr;
}

bool TPagePictureQueue::Admits(const TPagePictureJob& Job) const {
  if (DrawnBytes == 0) return true;
  for (const auto& picture : Kept)
    if (Fits(*picture, Job)) return true;
  return DrawnBytes + PagePictureBytes(Job.PageWidth, Job.PageHeight) <= Budget;
}

std::unique_ptr<TBitmap> TPagePictureQueue::TakePicture(const TPagePictureJob& Job, std::int64_t& Bytes) {
  std::unique_ptr<TBitmap> picture;
  for (auto it = Kept.begin(); it != Kept.end(); ++it)
    if (Fits(**it, Job)) {
      picture = std::move(*it);
      Kept.erase(it);
      break;
    }
  if (picture) {
    Bytes = TBitmap::BytesOf(picture->Width(), picture->Height());
    KeptBytes -= Bytes;
  } else {
    // The pictures kept for another size give way, the oldest first, to the one to be made; they
    // are released before it is made, so the budget holds at every moment.
    Bytes = PagePictureBytes(Job.PageWidth, Job.PageHeight);
    while (!Kept.empty() && DrawnBytes + KeptBytes + Bytes > Budget) {
      KeptBytes -= TBitmap::BytesOf(Kept.front()->Width(), Kept.front()->Height());
      Kept.erase(Kept.begin());
    }
  }
  DrawnBytes += Bytes;
  return picture;
}

void TPagePictureQueue::Work() {
  pthread_setname_np(pthread_self(), WorkerName);  // as a debugger or top shows it
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    TSlot* slot = nullptr;
    // Pages are taken in order: a page waits for room before any later one is started.
    WorkReady.wait(lock, [&] {
      if (Stopping) return true;
      slot = NextPage();
      return slot != nullptr && Admits(*slot->Job);
    });
    if (Stopping) return;
    slot->Taken = true;
    std::int64_t bytes = 0;
    std::unique_ptr<TBitmap> picture = TakePicture(*slot->Job, bytes);
    lock.unlock();
    Draw(*slot, picture);
    lock.lock();
    // Kept for the next page of its size while it fits in the budget beside the others; else
    // released before its bytes count as free.
    const std::int64_t size = picture ? TBitmap::BytesOf(picture->Width(), picture->Height()) : 0;
    const bool keep = picture && DrawnBytes - bytes + KeptBytes + size <= Budget;
    if (picture && !keep) {
      lock.unlock();
      picture.reset();
      lock.lock();
    }
    DrawnBytes -= bytes;
    if (keep) {
      KeptBytes += size;
      Kept.push_back(std::move(picture));
    }
    slot->Done = true;
    PageDone.notify_all();
    WorkReady.notify_all();  // room for the next picture
  }
}

bool TPagePictureQueue::CommitFront(bool Wait) {
  std::unique_ptr<TSlot> slot;
  {
    std::unique_lock<std::mutex> lock(Mutex);
    if (Slots.empty()) return false;
    if (Wait)
      PageDone.wait(lock, [this] { return Slots.front()->Done; });
    else if (!Slots.front()->Done)
      return false;
    slot = std::move(Slots.front());
    Slots.pop_front();
  }
  try {
    if (slot->Error) std::rethrow_exception(slot->Error);
    ClosePagePicture(*slot->File);
  } catch (...) {
    Failed = true;
    Stop();
    throw;
  }
  slot->File.reset();
  Done(slot->Name);
  return true;
}

void TPagePictureQueue::Add(std::unique_ptr<TPagePictureJob> Job) {
  if (Failed) return;
  while (CommitFront(false)) {
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      // With 3 workers Limit is 6, so a seventh page waits for the front one.
      if (Slots.size() < Limit) break;
    }
    CommitFront(true);
  }
  auto slot = std::make_unique<TSlot>();
  slot->Name = Job->Name;
  slot->Job = std::move(Job);
  {
    std::lock_guard<std::mutex> lock(Mutex);
    Slots.push_back(std::move(slot));
  }
  WorkReady.notify_one();
}

void TPagePictureQueue::Finish() {
  if (!Failed)
    while (CommitFront(true)) {
    }
  Stop();
}

}  // namespace velto
