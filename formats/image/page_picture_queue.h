// Page pictures drawn and encoded on worker threads, their files put in place in page order.
//
// The engine's thread hands over each page as a TPagePictureJob (a copy of its runs and fonts,
// which do not outlive the page) with Add. Workers take the pages in order, each drawing into a
// picture of its own and writing the file's bytes into a temporary file beside it. The engine's
// thread then puts the files in place and reports them (Done) in page order, each as soon as it
// and every page before it are complete: at the next Add, at Finish, or while it waits for room
// (at most twice as many pages as workers are in the queue, so memory does not grow with the
// report).
//
// The pictures are bounded by their bytes as well as by the workers: a worker starts a page only
// when the pictures being drawn and the one it needs fit in the budget, so that a report of huge
// pages does not take a picture's memory for every worker. A picture larger than the budget is
// drawn alone. Pictures that are done wait, up to the budget, for the next page of their size.
//
// The first failure in page order (a picture that cannot be made, a file that cannot be written
// or put in place) is raised from the Add or the Finish that reaches it; the pages after it are
// abandoned, their temporary files removed, and the queue takes no more pages. Destroying the
// queue abandons every page not yet put in place and joins the workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/report_item.h"
#include "formats/image/page_picture.h"
#include "platform/classlib/streams.h"
#include <velto/pixel_format.h>

namespace velto {

// One page to draw and save: what the writer would use on its own thread.
struct TPagePictureJob {
  std::int32_t PageWidth = 0;   // µm
  std::int32_t PageHeight = 0;  // µm
  TPixelFormat PixelFormat = pf8bit;
  TPictureFile Kind = TPictureFile::pfBitmap;  // not pfNone
  std::string Name;                            // the page file
  std::vector<TReportItem> Items;              // in drawing order; fonts point into Fonts,
  std::deque<TFont> Fonts;                     // drawings into Drawings
  std::deque<TReportDrawing> Drawings;

  // Copies the items of Band (in drawing order), the fonts they borrow and their lines, boxes and
  // pictures (a picture's bytes are shared, not copied). Links are left out: a picture of a
  // page has none.
  void CopyRuns(const TReportBand& Band);
};

class TPagePictureQueue {
 public:
  // The name of the workers' threads.
  static constexpr const char* WorkerName = "velto-pictures";

  // The bytes of the pictures in flight, drawn or kept for reuse, unless one alone is larger.
  static constexpr std::int64_t DefaultBudget = std::int64_t{512} << 20;

  // Starts Threads workers (at least 1). Done receives each file put in place.
  TPagePictureQueue(unsigned Threads, std::function<void(const std::string&)> Done,
                    std::int64_t Budget = DefaultBudget);
  ~TPagePictureQueue();
  TPagePictureQueue(const TPagePictureQueue&) = delete;
  TPagePictureQueue& operator=(const TPagePictureQueue&) = delete;

  // Puts the complete files of the pages at the front in place, waits while the queue is full,
  // then queues Job. Ignored once a failure has been raised.
  void Add(std::unique_ptr<TPagePictureJob> Job);
  // Waits for every page, puts their files in place and joins the workers.
  void Finish();

 private:
  struct TSlot {
    std::unique_ptr<TPagePictureJob> Job;  // until a worker has drawn it
    std::string Name;
    bool Taken = false;  // by a worker
    bool Done = false;
    std::unique_ptr<TFileStream> File;  // the written file, not yet in place
    std::exception_ptr Error;
  };

  void Work();
  void Draw(TSlot& Slot, std::unique_ptr<TBitmap>& Picture);
  // The first page no worker has taken, or null; the queue is locked.
  TSlot* NextPage() const;
  // Whether the picture of Job may be drawn now: a kept picture fits it, or the pictures being
  // drawn leave room for a new one, or none is being drawn. The queue is locked.
  bool Admits(const TPagePictureJob& Job) const;
  // The kept picture that fits Job, or null after making room for a new one; counts its Bytes as
  // drawn. The queue is locked.
  std::unique_ptr<TBitmap> TakePicture(const TPagePictureJob& Job, std::int64_t& Bytes);
  // Puts the front page's file in place once it is done; waits for it when Wait is set. Returns
  // whether a page was taken off the queue.
  bool CommitFront(bool Wait);
  // Abandons the queued pages and joins the workers.
  void Stop();

  std::function<void(const std::string&)> Done;
  TPagePictureCache Pictures;  // the job's pictures, shared by the workers
  std::size_t Limit;
  std::int64_t Budget;
  std::int64_t DrawnBytes = 0;                 // of the pictures being drawn
  std::int64_t KeptBytes = 0;                  // of Kept
  std::vector<std::unique_ptr<TBitmap>> Kept;  // done, waiting for a page of their size
  std::mutex Mutex;
  std::condition_variable WorkReady;  // a page to draw, or stopping
  std::condition_variable PageDone;
  std::deque<std::unique_ptr<TSlot>> Slots;  // in page order
  bool Stopping = false;
  bool Failed = false;
  std::vector<std::thread> Workers;
};

}  // namespace velto
