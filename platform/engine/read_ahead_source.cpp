/*
 * A reader thread fills the Ready queue and NextPage empties it; Lock guards what they share and
 * Changed wakes whichever side waits. The wrapped source is read outside the lock, so a slow page
 * does not hold up a caller for whom others are ready. Page buffers circulate: through Ready to
 * the caller, then through Spare back to the reader.
 */
#include "platform/engine/read_ahead_source.h"

#include <utility>

namespace velto {

// Reader is the last member declared, so the thread starts only after everything it uses is
// initialized.
TReadAheadSource::TReadAheadSource(std::unique_ptr<TRecordingSource> Source, std::size_t Depth,
                                   std::size_t RunBudget)
    : Source(std::move(Source)), Depth(Depth < 1 ? 1 : Depth), RunBudget(RunBudget), Reader([this] { ReadPages(); }) {}

TReadAheadSource::~TReadAheadSource() {
  {
    std::lock_guard<std::mutex> guard(Lock);
    Stopping = true;
  }
  Changed.notify_all();
  Reader.join();
}

void TReadAheadSource::ReadPages() {
  for (;;) {
    TRecordingPage page;
    {
      std::unique_lock<std::mutex> guard(Lock);
      // With a RunBudget of 100, one ready page of 150 runs stops the reading until it is handed
      // out.
      Changed.wait(guard, [&] {
        return Stopping || Ready.empty() || (Ready.size() < Depth && ReadyRuns < RunBudget);
      });
      if (Stopping) return;
      if (!Spare.empty()) {
        page = std::move(Spare.back());
        Spare.pop_back();
      }
    }
    bool more = false;
    std::exception_ptr error;
    try {
      more = Source->NextPage(page);
    } catch (...) {
      error = std::current_exception();
    }
    const std::int64_t replaced = Source->ReplacedCharacters();
    {
      std::lock_guard<std::mutex> guard(Lock);
      if (more) {
        ReadyRuns += page.Runs.size();
        Ready.push_back({std::move(page), replaced});
      } else {
        Ended = true;
        Error = error;
        ReplacedAtEnd = replaced;
      }
    }
    Changed.notify_all();
    if (!more) return;
  }
}

bool TReadAheadSource::NextPage(TRecordingPage& Page) {
  std::unique_lock<std::mutex> guard(Lock);
  Changed.wait(guard, [&] { return !Ready.empty() || Ended; });
  if (Ready.empty()) {
    Page.Clear();
    Replaced = ReplacedAtEnd;
    // The exchange clears Error, so the fault is raised once and later calls return false.
    if (Error) std::rethrow_exception(std::exchange(Error, nullptr));
    return false;
  }
  // The caller's last page goes back to the reader with its memory.
  ReadyRuns -= Ready.front().Page.Runs.size();
  std::swap(Page, Ready.front().Page);
  Replaced = Ready.front().Replaced;
  Spare.push_back(std::move(Ready.front().Page));
  Ready.pop_front();
  guard.unlock();
  Changed.notify_all();
  return true;
}

}  // namespace velto
