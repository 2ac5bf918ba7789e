// Reading a recording while it is being exported.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <velto/recording.h>

namespace velto {

// Reads another source on a thread of its own, up to Depth pages and about RunBudget runs ahead
// of its caller (always at least one page), so that reading a recording and exporting it take their
// time side by side, and the reading goes on while the export is held up (loading its fonts, say). Its caller sees the source
// unchanged: the same header, the same pages in the same order, and a fault of the recording
// raised by the NextPage call that would have met it, after every page before it.
//
// The source must not block indefinitely (a file, not a pipe whose writer may never finish): when
// the caller stops early, the destructor waits for the page being read.
class TReadAheadSource final : public TRecordingSource {
 public:
  explicit TReadAheadSource(std::unique_ptr<TRecordingSource> Source, std::size_t Depth = 256,
                            std::size_t RunBudget = 65536);
  ~TReadAheadSource() override;
  TReadAheadSource(const TReadAheadSource&) = delete;
  TReadAheadSource& operator=(const TReadAheadSource&) = delete;

  const TRecordingHeader& Header() const override { return Source->Header(); }
  bool NextPage(TRecordingPage& Page) override;
  // Counted up to the last page handed out.
  std::int64_t ReplacedCharacters() const override { return Replaced; }
  std::int64_t TotalPages() const override { return Source->TotalPages(); }

 private:
  struct TReadPage {
    TRecordingPage Page;
    std::int64_t Replaced = 0;  // the source's count once the page was read
  };
  void ReadPages();

  std::unique_ptr<TRecordingSource> Source;
  const std::size_t Depth;
  const std::size_t RunBudget;
  std::size_t ReadyRuns = 0;  // the runs of the pages in Ready
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<TReadPage> Ready;       // read and not yet handed out, in order
  std::vector<TRecordingPage> Spare;  // pages handed back, filled again to keep their memory
  bool Ended = false;                // the source has no more pages, or failed
  std::exception_ptr Error;          // its fault, raised once Ready is empty
  std::int64_t ReplacedAtEnd = 0;
  bool Stopping = false;
  std::int64_t Replaced = 0;  // the caller's side
  std::thread Reader;
};

}  // namespace velto
