#include <velto/driver.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/velto_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/recording_reader.h>

namespace velto {
namespace {

using TLog = std::vector<std::string>;

// A source of pages given as run counts (0: a page without runs), logging each page it hands out;
// with FailAt, the page of that index is bad input.
class TLoggingSource : public TRecordingSource {
 public:
  TLoggingSource(TLog& Log, std::vector<int> RunCounts, int FailAt = -1)
      : Log(Log), RunCounts(std::move(RunCounts)), FailAt(FailAt) {}
  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return 0; }
  bool NextPage(TRecordingPage& Page) override {
    Page.Clear();
    if (Next == RunCounts.size()) return false;
    if (static_cast<int>(Next) == FailAt) throw ERecordingError("bad page " + std::to_string(Next));
    Log.push_back("read " + std::to_string(Next));
    for (int i = 0; i < RunCounts[Next]; ++i) {
      TRecordingRun& run = Page.Runs.emplace_back();
      run.Text = "p" + std::to_string(Next) + "r" + std::to_string(i);
      run.Font = Page.InternFont(TFont{"Arial", 8 + i, {}, clBlack});
    }
    ++Next;
    return true;
  }

 private:
  TLog& Log;
  std::vector<int> RunCounts;
  int FailAt;
  std::size_t Next = 0;
  TRecordingHeader H;
};

// Logs the engine calls it gets, prefixed with its name; the fonts of a page are read at EndPage,
// where writers read them. FailOn names a call ("TextOut p1r0") that raises an error.
class TLoggingFilter : public TExportFilter {
 public:
  TLoggingFilter(TLog& Log, std::string Name, std::string FailOn = {})
      : TExportFilter(Name), Log(Log), FailOn(std::move(FailOn)) {}
  void Start(std::int32_t W, std::int32_t H, const TFont& Font) override {
    Note("Start " + std::to_string(W) + "x" + std::to_string(H) + " " + Font.Name + " " +
         std::to_string(Font.Size));
  }
  void NewPage() override {
    Fonts.clear();
    Note("NewPage");
  }
  void TextOut(double, double, const TFont& Font, TColor, TAlignment, std::string_view Text) override {
    Fonts.push_back(&Font);
    Note("TextOut " + std::string(Text));
  }
  void SetLastPage(bool Value) override { Note(Value ? "LastPage" : "LastPage false"); }
  void EndPage() override {
    std::string sizes;
    for (const TFont* f : Fonts) sizes += " " + std::to_string(f->Size);
    Note("EndPage" + sizes);
  }
  void Finish() override { Note("Finish"); }

 private:
  void Note(const std::string& Call) {
    Log.push_back(FileName + ": " + Call);
    if (Call == FailOn) throw EPrinter("File Error: " + FileName);
  }
  TLog& Log;
  std::string FailOn;
  std::vector<const TFont*> Fonts;
};

TEST(Driver, MarksTheLastPageWithRunsAndPlaysInLockstep) {
  TLog log;
  TLoggingSource source(log, {1, 0, 2, 0, 0});
  TLoggingFilter a(log, "a");
  TLoggingFilter b(log, "b");
  std::vector<TDriverJob> jobs(2);
  jobs[0].Filter = &a;
  jobs[1].Filter = &b;
  TDriver driver(source);
  driver.OnProgress = [&](std::int64_t pages, std::int64_t runs) {
    log.push_back("progress " + std::to_string(pages) + " " + std::to_string(runs));
  };
  driver.Play(jobs);
  // Page 2 is known to be the last with runs only once the two empty pages after it are read.
  const TLog expected = {
      "a: Start 2100x2970 Arial 10",
      "b: Start 2100x2970 Arial 10",
      "read 0",
      "read 1",
      "read 2",
      "a: NewPage",
      "a: TextOut p0r0",
      "a: EndPage 8",
      "b: NewPage",
      "b: TextOut p0r0",
      "b: EndPage 8",
      "progress 1 1",
      "a: NewPage",
      "a: EndPage",
      "b: NewPage",
      "b: EndPage",
      "progress 2 1",
      "read 3",
      "read 4",
      "a: NewPage",
      "a: TextOut p2r0",
      "a: TextOut p2r1",
      "a: LastPage",
      "a: EndPage 8 9",
      "b: NewPage",
      "b: TextOut p2r0",
      "b: TextOut p2r1",
      "b: LastPage",
      "b: EndPage 8 9",
      "progress 3 3",
      "a: NewPage",
      "a: EndPage",
      "b: NewPage",
      "b: EndPage",
      "progress 4 3",
      "a: NewPage",
      "a: EndPage",
      "b: NewPage",
      "b: EndPage",
      "progress 5 3",
      "a: Finish",
      "b: Finish",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(driver.PagesPlayed(), 5);
  EXPECT_EQ(driver.PagesWithRuns(), 2);
  EXPECT_EQ(driver.RunsPlayed(), 3);
  for (const TDriverJob& job : jobs) EXPECT_TRUE(job.Started && job.Finished && !job.Failed);
}

TEST(Driver, NoPageWithRunsMeansNoLastPageMark) {
  TLog log;
  TLoggingSource source(log, {0, 0});
  TLoggingFilter a(log, "a");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &a;
  TDriver(source).Play(jobs);
  EXPECT_EQ(log, (TLog{"a: Start 2100x2970 Arial 10", "read 0", "a: NewPage", "a: EndPage", "read 1",
                       "a: NewPage", "a: EndPage", "a: Finish"}));
}

TEST(Driver, DropsAFailingJobAndGoesOnWithTheOthers) {
  struct TCase {
    std::string FailOn;
    bool Started;
  };
  for (const TCase& c :
       {TCase{"Start 2100x2970 Arial 10", false}, TCase{"TextOut p1r0", true}, TCase{"Finish", true}}) {
    TLog log;
    TLoggingSource source(log, {1, 1, 1});
    TLoggingFilter bad(log, "bad", c.FailOn);
    TLoggingFilter good(log, "good");
    std::vector<TDriverJob> jobs(2);
    jobs[0].Filter = &bad;
    jobs[1].Filter = &good;
    TDriver(source).Play(jobs);
    EXPECT_TRUE(jobs[0].Failed) << c.FailOn;
    EXPECT_EQ(jobs[0].Started, c.Started) << c.FailOn;
    EXPECT_FALSE(jobs[0].Finished);
    EXPECT_EQ(jobs[0].Error, "File Error: bad");
    EXPECT_TRUE(jobs[1].Finished && !jobs[1].Failed);
    // The failing call is the bad filter's last one.
    TLog bads;
    for (const std::string& line : log)
      if (line.starts_with("bad: ")) bads.push_back(line);
    EXPECT_EQ(bads.back(), "bad: " + c.FailOn);
    EXPECT_EQ(log.back(), "good: Finish");
  }
}

TEST(Driver, StopsReadingOnceEveryJobHasFailed) {
  TLog log;
  TLoggingSource source(log, {1, 1, 1, 1});
  TLoggingFilter a(log, "a", "TextOut p0r0");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &a;
  TDriver(source).Play(jobs);
  EXPECT_EQ(log, (TLog{"a: Start 2100x2970 Arial 10", "read 0", "read 1", "a: NewPage", "a: TextOut p0r0"}));
}

TEST(Driver, BadInputStopsEverything) {
  TLog log;
  TLoggingSource source(log, {1, 1, 1}, 2);
  TLoggingFilter a(log, "a");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &a;
  EXPECT_THROW(TDriver(source).Play(jobs), ERecordingError);
  EXPECT_TRUE(jobs[0].Started);
  EXPECT_FALSE(jobs[0].Finished);
  EXPECT_EQ(log.back(), "a: EndPage 8");  // page 0 was played; page 1 waits for what follows it
}

TEST(Driver, InlineFontsOfTheReaderLiveUntilTheirPageEnds) {
  // Each page's fonts are read at EndPage, after the driver has read ahead into the next pages.
  std::string json = R"({"pages": [)";
  for (int p = 0; p < 6; ++p) {
    if (p > 0) json += ",";
    json += p % 3 == 2
                ? R"({"runs": []})"
                : R"({"runs": [{"x": 1, "y": 1, "text": "a", "font": {"size": )" + std::to_string(10 + p) +
                      R"(}}, {"x": 1, "y": 1, "text": "b", "font": {"size": )" + std::to_string(20 + p) +
                      "}}]}";
  }
  json += "]}";
  auto source = OpenRecordingDocument(json, "fonts.json");
  TLog log;
  TLoggingFilter a(log, "a");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &a;
  TDriver(*source).Play(jobs);
  TLog ends;
  for (const std::string& line : log)
    if (line.starts_with("a: EndPage")) ends.push_back(line);
  EXPECT_EQ(ends, (TLog{"a: EndPage 10 20", "a: EndPage 11 21", "a: EndPage", "a: EndPage 13 23",
                        "a: EndPage 14 24", "a: EndPage"}));
}

// A writer of one file per job: a line per page into the job file.
class TJobFileFilter : public TVeltoFilter {
 public:
  using TVeltoFilter::TVeltoFilter;

 protected:
  void FinishPage() override { Write("page\n"); }
};

TEST(Driver, AFailedWriteToTheJobFileFailsTheJob) {
  TLog log;
  TLoggingSource source(log, {1, 1});
  TJobFileFilter full("/dev/full");
  test::TTempDir dir;
  TJobFileFilter good(dir.File("job.txt"));
  std::vector<TDriverJob> jobs(2);
  jobs[0].Filter = &full;
  jobs[1].Filter = &good;
  TDriver(source).Play(jobs);
  EXPECT_TRUE(jobs[0].Failed);
  EXPECT_FALSE(jobs[0].Finished);
  EXPECT_EQ(jobs[0].Error, "Cannot write to file \"/dev/full\": No space left on device");
  EXPECT_TRUE(full.WrittenFiles().empty());
  EXPECT_TRUE(jobs[1].Finished);
  EXPECT_EQ(good.WrittenFiles(), std::vector<std::string>{dir.File("job.txt")});
  EXPECT_EQ(test::ReadFile(dir.File("job.txt")), "page\npage\n");
}

// A writer of page files never creates, truncates or deletes its job file, whatever stands there.
TEST(Driver, AWriterOfPageFilesLeavesItsJobFileAlone) {
  static constexpr TFormatDescriptor PageFormat{
      .Token = "pages", .FilterName = "Pages", .Description = "Pages", .Extension = "PG", .PageFiles = true};
  struct TPageFilter : TVeltoFilter {
    explicit TPageFilter(std::string Name) : TVeltoFilter(std::move(Name), PageFormat) {}
  };
  test::TTempDir dir;
  const std::string precious = dir.File("precious.txt");
  test::WriteFile(precious, "precious");
  const std::string regular = dir.File("job.htm");
  test::WriteFile(regular, "kept");
  const std::string link = dir.File("link.htm");
  std::filesystem::create_symlink(precious, link);
  const std::string missing = dir.File("missing.htm");
  for (const std::string& name : {regular, link, missing}) {
    TLog log;
    TLoggingSource source(log, {0});
    TPageFilter filter(name);
    std::vector<TDriverJob> jobs(1);
    jobs[0].Filter = &filter;
    TDriver(source).Play(jobs);
    EXPECT_TRUE(jobs[0].Finished) << jobs[0].Error;
    EXPECT_TRUE(filter.WrittenFiles().empty());
  }
  EXPECT_EQ(test::ReadFile(regular), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFile(precious), "precious");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace velto
