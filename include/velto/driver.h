// The engine's side of an export: plays a recording through one or several filters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <velto/export_filter.h>
#include <velto/recording.h>

namespace velto {

// One filter's job in a run of the driver.
struct TDriverJob {
  TExportFilter* Filter = nullptr;  // not owned
  bool Started = false;               // Start returned normally
  bool Finished = false;              // Finish returned normally: the job is complete
  bool Failed = false;                // a call raised an exception; the filter was given no further call
  std::string Error;                  // the message of that exception
};

class TDriver {
 public:
  // Called after each page with the pages and the runs played so far.
  using TProgress = std::function<void(std::int64_t Pages, std::int64_t Runs)>;

  explicit TDriver(TRecordingSource& Source) : Source(Source) {}

  // Plays the whole recording through every job's filter, page by page in lockstep, in the
  // engine's call order: Start with the paper size and a default font (Arial 10); per page NewPage,
  // TextOut (or LinkOut, LineOut, BoxOut, PictureOut) for each item, EndPage; then Finish. Before the EndPage of the last page that holds runs
  // each filter gets SetLastPage(true); to know that page, the driver reads ahead over the empty
  // pages that follow it, holding the current page, the next page with runs and a count of empty
  // pages, never more. A page whose runs are all outline entries draws nothing: it is played as an
  // empty page.
  //
  // A job whose filter raises an exception from any call is dropped, its message kept; the others
  // go on; once every job has failed, the rest of the recording is not read. An exception from the
  // source (bad input) stops everything and propagates; the jobs are then left unfinished.
  void Play(std::vector<TDriverJob>& Jobs);

  TProgress OnProgress;

  std::int64_t PagesPlayed() const { return Pages; }
  std::int64_t PagesWithRuns() const { return TextPages; }
  std::int64_t RunsPlayed() const { return Runs; }

 private:
  void PlayPage(std::vector<TDriverJob>& Jobs, const TRecordingPage& Page, bool LastPage);
  // The call of Filter that draws Run: TextOut or LinkOut, LineOut, BoxOut or PictureOut; or
  // OutlineOut, which marks an entry.
  static void PlayItem(TExportFilter& Filter, const TRecordingRun& Run);

  TRecordingSource& Source;
  std::int64_t Pages = 0;
  std::int64_t TextPages = 0;
  std::int64_t Runs = 0;
};

}  // namespace velto
