/*
 * Pages wait in slots that worker threads draw while the calling thread commits them from the
 * front. Add appends a slot, Work claims the first untaken one and runs Draw on it without the
 * lock, and CommitFront closes its file and reports it. Mutex guards Slots, their flags and
 * Stopping; Failed belongs to the calling thread alone.
 */
#include "formats/image/page_picture_queue.h"

#include <pthread.h>

#include <algorithm>

#include "platform/classlib/bitmap.h"
#include <velto/exceptions.h>

namespace velto {

void TPagePictureJob::CopyRuns(const TReportBand& Band) {
  Items.clear();
  Fonts.clear();
  Items.reserve(Band.size());
  std::vector<const TFont*> borrowed;  // the band's fonts, each once, in the order of Fonts
  for (const TReportItem* item : Band) {
    Items.push_back(*item);
    if (item->Font == nullptr) continue;
    auto at = std::find(borrowed.begin(), borrowed.end(), item->Font);
    if (at == borrowed.end()) {
      borrowed.push_back(item->Font);
      // Fonts is a deque because push_back leaves its elements where they are, so pointers set in
      // earlier items stay valid. Fonts A, B, A give two copies, the third item pointing at index
      // 0.
      Fonts.push_back(*item->Font);
      at = borrowed.end() - 1;
    }
    Items.back().Font = &Fonts[static_cast<std::size_t>(at - borrowed.begin())];
  }
}

TPagePictureQueue::TPagePictureQueue(unsigned Threads, std::function<void(const std::string&)> Done)
    : Done(std::move(Done)), Limit(2 * static_cast<std::size_t>(std::max(1u, Threads))) {
  try {
    for (unsigned i = 0; i < std::max(1u, Threads); ++i) Workers.emplace_back([this] { Work(); });
  } catch (...) {
    // No destructor runs after a throwing constructor, and destroying a joinable std::thread
    // terminates the program, so workers already started are joined here.
    Stop();
    throw;
  }
}

TPagePictureQueue::~TPagePictureQueue() { Stop(); }

// May run again: after a failure, Finish and the destructor find nothing left to join. Slots are
// cleared after the joins because a worker may still be drawing one.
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
}

void TPagePictureQueue::Draw(TSlot& Slot, std::unique_ptr<TBitmap>& Picture) {
  try {
    TPagePictureJob& job = *Slot.Job;
    try {
      Picture = ReusePagePicture(std::move(Picture), job.PageWidth, job.PageHeight, job.Format);
    } catch (const std::exception& e) {
      // As on the engine's thread: a picture that cannot be made is the failure of its file.
      std::throw_with_nested(EPrinter("File Error: " + job.Name + ": " + e.what()));
    }
    TReportBand band;
    band.reserve(job.Items.size());
    for (TReportItem& item : job.Items) band.push_back(&item);
    DrawRuns(*Picture, band);
    Slot.File = WritePagePicture(*Picture, job.Kind, job.Name);
  } catch (...) {
    // An exception leaving a thread would end the program, so CommitFront rethrows it on the
    // calling thread.
    Slot.Error = std::current_exception();
  }
  Slot.Job.reset();
}

void TPagePictureQueue::Work() {
  pthread_setname_np(pthread_self(), WorkerName);  // as a debugger or top shows it
  std::unique_ptr<TBitmap> picture;                // this worker's, reused page after page
  std::unique_lock<std::mutex> lock(Mutex);
  for (;;) {
    TSlot* slot = nullptr;
    WorkReady.wait(lock, [&] {
      if (Stopping) return true;
      for (const auto& s : Slots)
        if (!s->Taken) {
          slot = s.get();
          return true;
        }
      return false;
    });
    if (Stopping) return;
    // The pointer outlives the unlock: the slot is on the heap, and CommitFront removes it only
    // once it is done.
    slot->Taken = true;
    lock.unlock();
    Draw(*slot, picture);
    lock.lock();
    slot->Done = true;
    PageDone.notify_all();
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
