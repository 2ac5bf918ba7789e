/*
 * Plays recordings through TDriver into filters and checks the order of the calls, the state left
 * in each job and how far an error spreads. The logging source and the logging filters append to
 * one shared log, so comparing it shows both how far the driver reads ahead and what each filter
 * was given. A test points each job at a filter it owns before calling Play, then reads Started,
 * Finished, Failed and Error from the job. Other tests put the recording reader in front of the
 * driver, or use filters that write files, to check font lifetime, shared pictures and the
 * handling of the job file.
 */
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
  // The log is taken by reference, since the filters write to the same one. The default FailAt of
  // -1 matches no page index, so such a source never fails.
  TLoggingSource(TLog& Log, std::vector<int> RunCounts, int FailAt = -1)
      : Log(Log), RunCounts(std::move(RunCounts)), FailAt(FailAt) {}
  const TRecordingHeader& Header() const override { return H; }
  std::int64_t ReplacedCharacters() const override { return 0; }
  // The page is cleared before the end is tested, so the caller gets an empty page along with
  // false. The bad page throws before it is logged, so it leaves no "read" line.
  bool NextPage(TRecordingPage& Page) override {
    Page.Clear();
    if (Next == RunCounts.size()) return false;
    if (static_cast<int>(Next) == FailAt) throw ERecordingError("bad page " + std::to_string(Next));
    Log.push_back("read " + std::to_string(Next));
    for (int i = 0; i < RunCounts[Next]; ++i) {
      TRecordingRun& run = Page.Runs.emplace_back();
      run.Text = "p" + std::to_string(Next) + "r" + std::to_string(i);
      // The size grows with the run's index, which lets the log tell runs apart: a page of two
      // runs ends as "EndPage 8 9".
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
  // Left at its defaults, which is where the "Start 2100x2970 Arial 10" of the expected logs comes
  // from.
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
    // The pointers belong to the page before; dropping them keeps EndPage to the fonts of its own
    // page.
    Fonts.clear();
    Note("NewPage");
  }
  void TextOut(double, double, const TFont& Font, TColor, TAlignment, std::string_view Text) override {
    // Keeps the address and not a copy, so the font has to stay alive and unchanged until EndPage
    // reads its size.
    Fonts.push_back(&Font);
    Note("TextOut " + std::string(Text));
  }
  void OutlineOut(double Y, std::int32_t Level, const std::string& Title) override {
    // The cast drops the decimals that std::to_string would print for a double: 50 is logged as
    // "50", not "50.000000".
    Note("OutlineOut " + Title + " " + std::to_string(Level) + " " + std::to_string(static_cast<int>(Y)));
  }
  void SetLastPage(bool Value) override { Note(Value ? "LastPage" : "LastPage false"); }
  void EndPage() override {
    std::string sizes;
    for (const TFont* f : Fonts) sizes += " " + std::to_string(f->Size);
    Note("EndPage" + sizes);
  }
  void Finish() override { Note("Finish"); }

 private:
  // Logs first and throws after, so a failing call is still seen in the log. FailOn has to equal
  // the whole call text with its arguments but without the filter's name; an empty FailOn matches
  // nothing, as no call text is empty.
  void Note(const std::string& Call) {
    Log.push_back(FileName + ": " + Call);
    if (Call == FailOn) throw EPrinter("File Error: " + FileName);
  }
  TLog& Log;
  std::string FailOn;
  std::vector<const TFont*> Fonts;
};

// Runs are on pages 0 and 2 only. Page 0 is held until read 2 finds another page with runs; then
// it and the empty page 1 are played, before anything more is read. Every job gets a whole page
// before the next page starts.
TEST(Driver, MarksTheLastPageWithRunsAndPlaysInLockstep) {
  TLog log;
  TLoggingSource source(log, {1, 0, 2, 0, 0});
  TLoggingFilter a(log, "a");
  TLoggingFilter b(log, "b");
  std::vector<TDriverJob> jobs(2);
  jobs[0].Filter = &a;
  jobs[1].Filter = &b;
  TDriver driver(source);
  // Called once per page, after all jobs have ended it, with running totals: after page 2 the runs
  // are 1 + 0 + 2 = 3, hence "progress 3 3".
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
  // Runs and pages are counted once, not once per job: two filters each got 3 runs, and the total
  // is still 3.
  EXPECT_EQ(driver.PagesWithRuns(), 2);
  EXPECT_EQ(driver.RunsPlayed(), 3);
  for (const TDriverJob& job : jobs) EXPECT_TRUE(job.Started && job.Finished && !job.Failed);
}

// With no page of runs waiting for its mark, each empty page is played as soon as it is read, and
// SetLastPage is not called at all, not even with false.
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

// Outline entries reach the filter among the page's runs; a page of entries alone draws nothing,
// so it is a page without runs: the page before it is the last with runs.
TEST(Driver, OutlineEntriesAloneMakeAPageWithoutRuns) {
  TLog log;
  // Entry A arrives with its level and y ahead of the text that follows it. Entry B leaves no line
  // in the log, since its page has no run to draw. The text names no font and is logged with size
  // 10.
  auto source = OpenRecordingDocument(R"({"pages": [
      {"runs": [{"kind": "outline", "title": "A", "level": 2, "y": 50}, {"x": 1, "y": 2, "text": "a"}]},
      {"runs": [{"kind": "outline", "title": "B"}]}]})",
                                      "o.json");
  TLoggingFilter a(log, "a");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &a;
  TDriver driver(*source);
  driver.Play(jobs);
  EXPECT_EQ(log, (TLog{"a: Start 2100x2970 Arial 10", "a: NewPage", "a: OutlineOut A 2 50", "a: TextOut a",
                       "a: LastPage", "a: EndPage 10", "a: NewPage", "a: EndPage", "a: Finish"}));
  EXPECT_EQ(driver.PagesPlayed(), 2);
  EXPECT_EQ(driver.PagesWithRuns(), 1);
}

// The three cases fail before the first page, in the middle of page 1 and after the last page.
// Started stays false only where Start itself threw.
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
    // Play returns normally although a filter threw: the message of the exception ends up in the
    // Error of that job.
    TDriver(source).Play(jobs);
    EXPECT_TRUE(jobs[0].Failed) << c.FailOn;
    EXPECT_EQ(jobs[0].Started, c.Started) << c.FailOn;
    EXPECT_FALSE(jobs[0].Finished);
    EXPECT_EQ(jobs[0].Error, "File Error: bad");
    EXPECT_TRUE(jobs[1].Finished && !jobs[1].Failed);
    // The failing call is the bad filter's last one.
    TLog bads;
    // The list cannot be empty when back() is called, because even the filter that fails in Start
    // logs that call before it throws.
    for (const std::string& line : log)
      if (line.starts_with("bad: ")) bads.push_back(line);
    EXPECT_EQ(bads.back(), "bad: " + c.FailOn);
    // Holds in the "Finish" case too: the bad job comes first in the vector, so the good one is
    // finished after it.
    EXPECT_EQ(log.back(), "good: Finish");
  }
}

// Page 0 waits for read 1, which shows that it is not the last with runs. Its first run then fails
// the only job, so pages 2 and 3 are not read, and neither EndPage nor Finish follows.
TEST(Driver, StopsReadingOnceEveryJobHasFailed) {
  TLog log;
  TLoggingSource source(log, {1, 1, 1, 1});
  TLoggingFilter a(log, "a", "TextOut p0r0");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &a;
  TDriver(source).Play(jobs);
  EXPECT_EQ(log, (TLog{"a: Start 2100x2970 Arial 10", "read 0", "read 1", "a: NewPage", "a: TextOut p0r0"}));
}

// An error of the source belongs to no job, so unlike a filter's error it leaves Play as an
// exception. The job is left started but not finished.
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
  // Pages 2 and 5 are empty, so page 1 is held while pages 2 and 3 are read. The sizes 10 + p and
  // 20 + p name their page: page 4 has to end with "14 24", and fonts overwritten by a later page
  // would show other numbers.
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
  // On Linux every write to /dev/full fails with "no space left", which gives a full disk without
  // filling one.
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
  // A file whose write failed is not reported as written.
  EXPECT_TRUE(full.WrittenFiles().empty());
  EXPECT_TRUE(jobs[1].Finished);
  EXPECT_EQ(good.WrittenFiles(), std::vector<std::string>{dir.File("job.txt")});
  EXPECT_EQ(test::ReadFile(dir.File("job.txt")), "page\npage\n");
}

// A writer of page files never creates, truncates or deletes its job file, whatever stands there.
TEST(Driver, AWriterOfPageFilesLeavesItsJobFileAlone) {
  // Static because the constructor of the local struct refers to it, and a local class may not
  // bind to an automatic variable of the function around it.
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
  // Opening the link for writing would truncate precious.txt through it, while deleting it would
  // remove the link itself; the checks at the end cover both.
  std::filesystem::create_symlink(precious, link);
  const std::string missing = dir.File("missing.htm");
  for (const std::string& name : {regular, link, missing}) {
    TLog log;
    // One page without runs is enough to take the filter from Start to Finish.
    TLoggingSource source(log, {0});
    TPageFilter filter(name);
    std::vector<TDriverJob> jobs(1);
    jobs[0].Filter = &filter;
    TDriver(source).Play(jobs);
    EXPECT_TRUE(jobs[0].Finished) << jobs[0].Error;
    EXPECT_TRUE(filter.WrittenFiles().empty());
  }
  EXPECT_EQ(test::ReadFile(regular), "kept");
  // is_symlink looks at the link itself and does not follow it, so a link replaced by a regular
  // file would be noticed.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFile(precious), "precious");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace velto

namespace velto {
namespace {

// Logs every item it is given, with its values, and keeps the pictures.
class TItemFilter : public TExportFilter {
 public:
  explicit TItemFilter(TLog& Log) : TExportFilter("items"), Log(Log) {}
  // Start and Finish leave no line, so the log holds pages only and can be compared with the
  // ExpectedDrawings of the pages in a row.
  void Start(std::int32_t, std::int32_t, const TFont&) override {}
  void NewPage() override { Log.push_back("NewPage"); }
  void TextOut(double X, double Y, const TFont&, TColor, TAlignment, std::string_view Text) override {
    Log.push_back("TextOut " + Num(X) + " " + Num(Y) + " " + std::string(Text));
  }
  void LinkOut(double X, double Y, const TFont&, TColor, TAlignment, std::string_view Text,
               const TLink& Link) override {
    Log.push_back("LinkOut " + Num(X) + " " + Num(Y) + " " + std::string(Text) + " -> " +
                  (Link.IsWeb() ? Link.WebAddress() : "page " + std::to_string(Link.TargetPage())));
  }
  void LineOut(double X1, double Y1, double X2, double Y2, const TPen& Pen) override {
    Log.push_back("LineOut " + Num(X1) + " " + Num(Y1) + " " + Num(X2) + " " + Num(Y2) + " " + PenText(Pen));
  }
  void BoxOut(double X, double Y, double W, double H, TColor Fill, const TPen& Border) override {
    Log.push_back("BoxOut " + Num(X) + " " + Num(Y) + " " + Num(W) + " " + Num(H) + " fill " +
                  (Fill == clNone ? "none" : std::to_string(Fill)) + " " + PenText(Border));
  }
  void PictureOut(double X, double Y, double W, double H, const TPicture& Picture) override {
    Log.push_back("PictureOut " + Num(X) + " " + Num(Y) + " " + Num(W) + " " + Num(H) + " " +
                  std::to_string(Picture.PixelWidth()) + "x" + std::to_string(Picture.PixelHeight()) + " \"" +
                  Picture.Description() + "\"");
    // Keeps a copy beyond the page. The test compares the data pointers of these copies, so
    // copying a picture has to share its bytes.
    Pictures.push_back(Picture);
  }
  void EndPage() override { Log.push_back("EndPage"); }
  void Finish() override {}
  std::vector<TPicture> Pictures;

 private:
  // std::to_string prints six decimals; the trailing zeros go first, then a bare point:
  // "400.500000" becomes "400.5" and "100.000000" becomes "100." and then "100". The point stops
  // the erasing, so the zeros of 100 itself survive.
  static std::string Num(double V) {
    std::string s = std::to_string(V);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  static std::string PenText(const TPen& Pen) {
    return "pen " + Num(Pen.Width) + " " + std::to_string(Pen.Color) +
           (Pen.Style == TPenStyle::psDash ? " dash" : " solid");
  }
  TLog& Log;
};

// The header and three pages, each drawing the named logo, the logo's file and the logo's bytes.
std::string DrawingHeader(const std::string& Base64) {
  // The text has no line break and is a closed JSON object, so it can serve as the first line of a
  // stream as it is.
  return R"({"paper": {"width": 2100, "height": 2970}, "pictures": {"logo": {"file": "logo.png", "description": "Velto"}, "dot": {"data": ")" +
         Base64 + R"("}}})";
}
std::string DrawingPage(int Page) {
  const std::string p = std::to_string(Page);
  // The items vary what the reader has to accept: "kind" first, after other keys or left out for
  // text, colours as a number or as "#RRGGBB", and a negative width. The page number goes into
  // texts and links, so pages delivered out of order would show in the log.
  return R"({"runs": [
    {"kind": "box", "x": 100, "y": 200, "width": 500, "height": 60, "fill": "#1F3A60"},
    {"x": 110, "y": 210, "text": "Head )" + p + R"(", "link": "https://velto.example/)" + p + R"("},
    {"x": 110, "y": 300, "text": "Next", "link": {"page": )" + std::to_string(Page + 1) + R"(}},
    {"kind": "line", "x1": 100, "y1": 400.5, "x2": 600, "y2": 400.5},
    {"width": 2.5, "color": 255, "style": "dash", "kind": "line", "x1": 1, "y1": 2, "x2": 3, "y2": 4},
    {"kind": "box", "x": 10, "y": 20, "width": -30, "height": 40, "border": {"width": 3, "color": "#00FF00", "style": "dash"}},
    {"kind": "picture", "x": 50, "y": 60, "width": 200, "height": 100, "picture": "logo"},
    {"kind": "picture", "x": 50, "y": 60, "width": 200, "height": 100, "picture": {"file": "logo.png"}},
    {"kind": "picture", "x": 1, "y": 2, "width": 3, "height": 4, "picture": "dot"},
    {"kind": "text", "x": 5, "y": 6, "text": "plain"}]})";
}

TLog ExpectedDrawings(int Page) {
  const std::string p = std::to_string(Page);
  // Colours are logged in decimal with red in the low byte: "#1F3A60" becomes 0x603A1F, which is
  // 6306335. A line without pen settings gets width 1 and colour 0, a box without a border gets
  // width 0. The link to the next page is passed on even from page 3, where no page 4 follows.
  return {"NewPage",
          "BoxOut 100 200 500 60 fill 6306335 pen 0 0 solid",
          "LinkOut 110 210 Head " + p + " -> https://velto.example/" + p,
          "LinkOut 110 300 Next -> page " + std::to_string(Page + 1),
          "LineOut 100 400.5 600 400.5 pen 1 0 solid",
          "LineOut 1 2 3 4 pen 2.5 255 dash",
          "BoxOut 10 20 -30 40 fill none pen 3 65280 dash",
          "PictureOut 50 60 200 100 96x48 \"Velto\"",
          "PictureOut 50 60 200 100 96x48 \"\"",
          "PictureOut 1 2 3 4 1x1 \"\"",
          "TextOut 5 6 plain",
          "EndPage"};
}

TEST(Driver, LinesBoxesPicturesAndLinksReachTheFilterAsRecorded) {
  const std::string dot =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4z8DQAAAEgQGA8wvcoAAAAABJRU5ErkJggg==";
  test::TTempDir dir;
  // The recordings name the logo without a folder, so a copy is placed beside them.
  std::filesystem::copy_file(test::TestDataPath("logo.png"), dir.File("logo.png"));
  std::string document = DrawingHeader(dot);
  // Takes off the header's closing brace so that "pages" can join the same object; the "]}" after
  // the loop closes it again.
  document.pop_back();
  document += R"(, "pages": [)";
  std::string stream = DrawingHeader(dot) + "\n";
  for (int p = 1; p <= 3; ++p) {
    document += (p > 1 ? ",\n" : "\n") + DrawingPage(p);
    std::string line = DrawingPage(p);
    // A stream holds one page per line, so the line breaks inside the page are removed before the
    // one that ends it is added.
    std::erase(line, '\n');
    stream += line + "\n";
  }
  document += "]}";
  test::WriteFile(dir.File("drawn.json"), document);
  test::WriteFile(dir.File("drawn.jsonl"), stream);
  TLog expected;
  for (int p = 1; p <= 3; ++p)
    for (const std::string& line : ExpectedDrawings(p)) expected.push_back(line);
  // The whole document read with one thread and with four, and the line stream, all have to give
  // the same log in the same order.
  for (const auto& [name, threads] : {std::pair{"drawn.json", 1u}, {"drawn.json", 4u}, {"drawn.jsonl", 1u}}) {
    SCOPED_TRACE(std::string(name) + ", threads " + std::to_string(threads));
    auto source = OpenRecording(dir.File(name), nullptr, TTextEncoding::Utf8, threads);
    TLog log;
    TItemFilter filter(log);
    std::vector<TDriverJob> jobs(1);
    jobs[0].Filter = &filter;
    TDriver(*source).Play(jobs);
    EXPECT_EQ(log, expected);
    // The named logo and the logo's file, drawn on three pages, are one picture whose bytes are
    // held once: the file was read once.
    ASSERT_EQ(filter.Pictures.size(), 9u);
    // Each page adds three pictures: i is the logo by name, i + 1 the logo by file and i + 2 the
    // dot.
    for (std::size_t i = 0; i < 9; i += 3) {
      EXPECT_EQ(filter.Pictures[i].Bytes().data(), filter.Pictures[0].Bytes().data());
      EXPECT_EQ(filter.Pictures[i + 1].Bytes().data(), filter.Pictures[0].Bytes().data());
      EXPECT_TRUE(SamePicture(filter.Pictures[i], test::LogoPicture()));
    }
    // The dot drawn on the first page shares its bytes with the picture held in the header, so
    // they are not decoded again for the run.
    EXPECT_EQ(filter.Pictures[2].Bytes().data(), source->Header().Pictures.at("dot").Bytes().data());
  }
}

}  // namespace
}  // namespace velto
