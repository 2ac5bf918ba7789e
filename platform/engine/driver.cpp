/*
 * Replays one recording into the filters of several jobs at a time. Play opens each filter, takes
 * the pages from Source in order and finishes the filters at the end; PlayPage replays a page into
 * one job after another, and PlayItem turns a run into a single filter call. Every filter call
 * runs inside Attempt, so a job that fails is left out from then on while the others continue. A
 * fault raised by Source itself is not caught here and leaves Play before the filters are
 * finished.
 */
#include <velto/driver.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace velto {

namespace {
// Runs one call of a job's filter; an exception drops the job and keeps its message.
template <class F>
void Attempt(TDriverJob& Job, F&& Call) {
  if (Job.Failed) return;
  try {
    Call(*Job.Filter);
  } catch (const std::exception& e) {
    Job.Failed = true;
    Job.Error = e.what();
  } catch (...) {
    Job.Failed = true;
    Job.Error = "unknown error";
  }
}

// Whether the page draws anything: outline entries alone make no page, as they have nothing to
// point at; such a page counts as empty.
bool Draws(const TRecordingPage& Page) {
  return std::any_of(Page.Runs.begin(), Page.Runs.end(),
                     [](const TRecordingRun& r) { return r.Kind != TRecordingItemKind::Outline; });
}
}  // namespace

void TDriver::Play(std::vector<TDriverJob>& Jobs) {
  Pages = TextPages = Runs = 0;
  const TRecordingHeader& header = Source.Header();
  const TFont reportFont;
  for (TDriverJob& job : Jobs)
    Attempt(job, [&](TExportFilter& f) {
      f.Start(header.PaperWidth, header.PaperHeight, reportFont);
      job.Started = true;
    });

  TRecordingPage current;
  TRecordingPage next;
  const TRecordingPage empty;
  bool have = Source.NextPage(current);
  // The loop looks ahead to the next page that draws, because SetLastPage has to come before
  // EndPage. For pages A, blank, blank, B the first round plays A and then two blanks, and the
  // second plays B as the last page.
  while (have && !std::all_of(Jobs.begin(), Jobs.end(), [](const TDriverJob& j) { return j.Failed; })) {
    // True only ahead of the first page that draws: after the swap below, current is a page that
    // does.
    if (!Draws(current)) {
      PlayPage(Jobs, current, false);
      have = Source.NextPage(current);
      continue;
    }
    std::int64_t emptyPages = 0;
    bool more;
    while ((more = Source.NextPage(next)) && !Draws(next)) ++emptyPages;
    PlayPage(Jobs, current, !more);
    for (std::int64_t i = 0; i < emptyPages; ++i) PlayPage(Jobs, empty, false);
    std::swap(current, next);  // set nodes stay put, so the runs' font pointers stay valid
    have = more;
  }

  for (TDriverJob& job : Jobs)
    Attempt(job, [&](TExportFilter& f) {
      f.Finish();
      job.Finished = true;
    });
}

void TDriver::PlayItem(TExportFilter& Filter, const TRecordingRun& Run) {
  // Text and Outline runs never read d; the other kinds need it set.
  const TRecordingDrawing* d = Run.Drawing;
  switch (Run.Kind) {
    case TRecordingItemKind::Text:
      if (Run.Link)
        Filter.LinkOut(Run.X, Run.Y, *Run.Font, Run.Background, Run.Alignment, Run.Text, *Run.Link);
      else
        Filter.TextOut(Run.X, Run.Y, *Run.Font, Run.Background, Run.Alignment, Run.Text);
      break;
    case TRecordingItemKind::Line:
      Filter.LineOut(Run.X, Run.Y, d->X2, d->Y2, d->Pen);
      break;
    case TRecordingItemKind::Box:
      Filter.BoxOut(Run.X, Run.Y, d->Width, d->Height, d->Fill, d->Pen);
      break;
    case TRecordingItemKind::Picture:
      Filter.PictureOut(Run.X, Run.Y, d->Width, d->Height, d->Picture);
      break;
    case TRecordingItemKind::Outline:
      Filter.OutlineOut(Run.Y, Run.Level, Run.Text);
      break;
  }
}

void TDriver::PlayPage(std::vector<TDriverJob>& Jobs, const TRecordingPage& Page, bool LastPage) {
  for (TDriverJob& job : Jobs)
    Attempt(job, [&](TExportFilter& f) {
      f.NewPage();
      for (const TRecordingRun& run : Page.Runs) PlayItem(f, run);
      if (LastPage) f.SetLastPage(true);
      f.EndPage();
    });
  // The totals count a page once, however many jobs it was played to.
  ++Pages;
  if (Draws(Page)) ++TextPages;
  Runs += static_cast<std::int64_t>(Page.Runs.size());
  if (OnProgress) OnProgress(Pages, Runs);
}

}  // namespace velto
