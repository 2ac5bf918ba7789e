// Capture plus replay in runs per second, and the recording reader in bytes per second, on a
// ledger-like report: A4, 60 lines a page, 5 runs a line in Arial 10, Arial 10 bold, Times New
// Roman 12, Courier New 9 and Arial 10.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/velto_filter.h"
#include <velto/driver.h>
#include <velto/recording_reader.h>

namespace velto {
namespace {

// Captures, measures, sorts and replays like every writer, and writes nothing.
class TNullFilter : public TVeltoFilter {
 public:
  using TVeltoFilter::TVeltoFilter;

 protected:
  // Both job hooks are empty, so a benchmark that runs through this class times the shared base's
  // work on the runs, with no format's own cost mixed in.
  void StartJob() override {}
  void FinishJob() override {}
};

// These counts drive the loops, the item totals and the check in ReadAll. RunsPerLine also sizes
// LedgerLine: one row too many there does not compile, and a missing row is zero-filled, which
// leaves a null Text for LedgerRecording to append.
constexpr int LinesPerPage = 60;
constexpr int RunsPerLine = 5;

// One column of the ledger, repeated on each line; y comes from the line number. Font indexes both
// LedgerFonts and the names array in LedgerRecording, so the two must keep the same order.
struct TLedgerRun {
  double X;
  TAlignment Alignment;
  int Font;
  const char* Text;
};

const TLedgerRun LedgerLine[RunsPerLine] = {
    {150, taLeftJustify, 0, "2026-12-22"},
    {400, taLeftJustify, 1, "Office supplies"},
    {800, taLeftJustify, 2, "Paper, toner and pens for the Lyon office"},
    {1500, taRightJustify, 3, "1,234.56"},
    {1950, taRightJustify, 0, "98,765.43"},
};

const TFont LedgerFonts[] = {
    {"Arial", 10, {}, clBlack},
    {"Arial", 10, {TFontStyle::fsBold}, clBlack},
    {"Times New Roman", 12, {}, clBlack},
    {"Courier New", 9, {}, clBlack},
};

// One job spans all iterations and each iteration adds one page. Start and Finish stand outside
// the loop, so their cost is not in the figure.
void BM_CaptureAndReplay(benchmark::State& State) {
  TNullFilter filter("ledger");
  filter.Start(2100, 2970, LedgerFonts[0]);
  for (auto _ : State) {
    filter.NewPage();
    // y runs from 150 to 150 + 59 * 45 = 2805, which keeps the last line on the 2970-high page.
    for (int line = 0; line < LinesPerPage; ++line)
      for (const TLedgerRun& run : LedgerLine)
        filter.TextOut(run.X, 150 + line * 45, LedgerFonts[run.Font], clWhite, run.Alignment, run.Text);
    filter.EndPage();
  }
  filter.Finish();
  State.SetItemsProcessed(State.iterations() * LinesPerPage * RunsPerLine);
  State.SetLabel("items = runs");
}
BENCHMARK(BM_CaptureAndReplay);

// The ledger as a recording: pages of runs with named fonts, one page a line in the stream form.
std::string LedgerRecording(int Pages, bool Stream) {
  // The text closes the fonts but leaves the outermost object open, because the two forms go on
  // differently from here.
  std::string s =
      R"({"fonts": {"a": {"name": "Arial", "size": 10}, "b": {"name": "Arial", "size": 10, "style": ["bold"]},)"
      R"( "t": {"name": "Times New Roman", "size": 12}, "c": {"name": "Courier New", "size": 9}})";
  const char* names[] = {"a", "b", "t", "c"};
  // A stream ends its header object on the first line; a document keeps the object open and starts
  // the pages array in it.
  s += Stream ? "}\n" : ", \"pages\": [\n";
  for (int p = 0; p < Pages; ++p) {
    s += "{\"runs\": [";
    for (int line = 0; line < LinesPerPage; ++line)
      for (int r = 0; r < RunsPerLine; ++r) {
        const TLedgerRun& run = LedgerLine[r];
        // A comma goes before every run but the page's first. Testing r alone would lose the comma
        // between one line's last run and the next line's first.
        if (line > 0 || r > 0) s += ", ";
        // The cast makes x print as 150, where to_string of a double would give 150.000000. Text
        // goes in unescaped, so the LedgerLine texts must hold no quote or backslash.
        s += "{\"x\": " + std::to_string(static_cast<int>(run.X)) +
             ", \"y\": " + std::to_string(150 + line * 45) + ", \"text\": \"" + run.Text +
             "\", \"font\": \"" + names[run.Font] + "\"" +
             (run.Alignment == taRightJustify ? ", \"align\": \"right\"" : "") + "}";
      }
    s += "]}";
    // JSON allows no comma after the last element, so the document's last page gets only a
    // newline.
    s += Stream ? "\n" : (p + 1 < Pages ? ",\n" : "\n");
  }
  if (!Stream) s += "]}\n";
  return s;
}

constexpr int RecordingPages = 100;

// Reads the source to its end and expects 100 * 60 * 5 = 30000 runs, so a reader that stops early
// or drops runs reports an error and not a good speed.
void ReadAll(TRecordingSource& Source, benchmark::State& State) {
  TRecordingPage page;
  std::size_t runs = 0;
  while (Source.NextPage(page)) runs += page.Runs.size();
  if (runs != RecordingPages * LinesPerPage * RunsPerLine) State.SkipWithError("runs lost");
}

void BM_ReadDocument(benchmark::State& State) {
  const std::string json = LedgerRecording(RecordingPages, false);
  // A source is used up by ReadAll, so each iteration opens a new one; the JSON is built before
  // the loop and stays untimed.
  for (auto _ : State) {
    auto source = OpenRecordingDocument(json, "ledger.json");
    ReadAll(*source, State);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

void BM_ReadStream(benchmark::State& State) {
  const std::string json = LedgerRecording(RecordingPages, true);
  for (auto _ : State) {
    // The string stream copies the JSON inside the timed loop. It is declared before the source
    // that reads from it, so it is destroyed after it.
    std::istringstream in(json);
    auto source = OpenRecordingStream(in, "ledger.jsonl");
    ReadAll(*source, State);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_ReadStream)->Unit(benchmark::kMillisecond);

// Reader, driver, capture and replay together: what the command costs before any writer.
void BM_ReadAndPlayStream(benchmark::State& State) {
  const std::string json = LedgerRecording(RecordingPages, true);
  // Stream, source, filter and job are all made anew here, so unlike BM_CaptureAndReplay this
  // figure includes starting and finishing a job.
  for (auto _ : State) {
    std::istringstream in(json);
    auto source = OpenRecordingStream(in, "ledger.jsonl");
    TNullFilter filter("ledger");
    std::vector<TDriverJob> jobs(1);
    jobs[0].Filter = &filter;
    TDriver(*source).Play(jobs);
    // Play reports failure through the job's fields, so without this test a failed job would be
    // timed as a fast one.
    if (!jobs[0].Finished) State.SkipWithError(jobs[0].Error.c_str());
  }
  State.SetItemsProcessed(State.iterations() * RecordingPages * LinesPerPage * RunsPerLine);
  State.SetLabel("items = runs");
}
BENCHMARK(BM_ReadAndPlayStream)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velto
