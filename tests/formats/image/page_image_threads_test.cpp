// The page image writers on several threads: the same files as on one, in the same order, and the
// same failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "core/text_encoding.h"
#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/page_picture_queue.h"
#include "formats/image/png_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::ReadFile;
using test::TPage;
using test::TRun;
using test::TTempDir;

struct TOptionsScope {
  explicit TOptionsScope(TPixelFormat Format) {
    VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat =
        VeltoFilters().PNGOptions->PixelFormat = Format;
  }
  ~TOptionsScope() {
    // The writers' defaults.
    VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
    VeltoFilters().PNGOptions->PixelFormat = pf24bit;
  }
};

enum class TWriter { BMP, JPEG, PNG };

const char* WriterName(TWriter W) {
  return W == TWriter::BMP ? "bitmap" : W == TWriter::PNG ? "PNG" : "JPEG";
}
// The job file's extension, which the page files take.
const char* Extension(TWriter W) { return W == TWriter::BMP ? ".bmp" : W == TWriter::PNG ? ".png" : ".jpg"; }

std::unique_ptr<TVeltoFilter> MakeWriter(TWriter W, const std::string& FileName, unsigned Threads) {
  std::unique_ptr<TVeltoFilter> writer;
  if (W == TWriter::BMP)
    writer = std::make_unique<TBMPFilter>(FileName);
  else if (W == TWriter::PNG)
    writer = std::make_unique<TPNGFilter>(FileName);
  else
    writer = std::make_unique<TJPEGFilter>(FileName);
  writer->SetThreads(Threads);
  return writer;
}

// A report of Pages pages, each different: a title on a coloured box, lines of runs in three faces
// and alignments, overlapping runs, a tab and an ampersand; one run beyond Windows-1252 when Wide.
std::vector<TPage> Report(int Pages, bool Wide = false) {
  std::vector<TPage> report;
  for (int p = 1; p <= Pages; ++p) {
    TPage page;
    page.push_back(MakeRun(100, 100, "Ledger page " + std::to_string(p),
                           MakeFont("Arial", 14, {TFontStyle::fsBold}, clNavy), taLeftJustify, clSilver));
    for (int line = 0; line < 8 + p % 5; ++line) {
      const double y = 250 + 60 * line;
      page.push_back(MakeRun(100, y, "Item\t" + std::to_string(p * 100 + line) + " & Co",
                             MakeFont("Times New Roman", 10, {TFontStyle::fsItalic})));
      page.push_back(MakeRun(1050, y, "centre " + std::to_string(line), MakeFont("Courier New", 9), taCenter,
                             line % 3 == 0 ? clYellow : clWhite));
      page.push_back(MakeRun(2000, y, std::to_string(p * 37 + line) + ",50",
                             MakeFont("Arial", 10, {TFontStyle::fsUnderline}, clRed), taRightJustify));
    }
    page.push_back(MakeRun(110, 105, "overlap", MakeFont("Arial", 20, {}, clGreen)));
    if (Wide) page.push_back(MakeRun(100, 2800, "\u0141\u00F3d\u017A \u6771\u4EAC \u05E9\u05DC\u05D5\u05DD"));
    report.push_back(std::move(page));
  }
  return report;
}

// The picture workers of this process.
std::size_t Workers() {
  std::size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    if (ReadFile((e.path() / "comm").string()) == std::string(TPagePictureQueue::WorkerName) + "\n") ++n;
  return n;
}

// What a job did as the engine saw it: the failure (message and the page whose EndPage raised it,
// 0 for Finish) and the files reported, with whether each came on the engine's thread.
struct TOutcome {
  std::optional<std::string> Error;
  std::string Cause;  // of the nested exception
  std::size_t FailedAt = 0;
  std::vector<std::string> Reported;
  bool ReportedOnEngineThread = true;
  std::size_t WorkersSeen = 0;  // the most picture workers alive when a file was reported
};

// Plays Pages through Writer as the engine does: a failing call ends the job, the writer gets no
// further call (then, with Finish, a last Finish as a host may give). The fonts of a page are gone
// once its EndPage has returned.
TOutcome Play(TVeltoFilter& Writer, const std::vector<TPage>& Pages, bool FinishAfterFailure = false) {
  TOutcome outcome;
  const std::thread::id engine = std::this_thread::get_id();
  Writer.OnFileWritten = [&](const std::string& Name) {
    outcome.Reported.push_back(Name);
    if (std::this_thread::get_id() != engine) outcome.ReportedOnEngineThread = false;
    outcome.WorkersSeen = std::max(outcome.WorkersSeen, Workers());
  };
  const TFont reportFont;
  std::size_t at = 0;
  try {
    Writer.Start(2100, 2970, reportFont);
    for (const TPage& page : Pages) {
      ++at;
      auto fonts = std::make_unique<std::vector<TFont>>();
      fonts->reserve(page.size());
      Writer.NewPage();
      for (const TRun& run : page) {
        fonts->push_back(run.Font);
        Writer.TextOut(run.X, run.Y, fonts->back(), run.Background, run.Alignment, run.Text);
      }
      Writer.EndPage();
    }
    at = 0;
    Writer.Finish();
  } catch (const std::exception& e) {
    outcome.Error = e.what();
    try {
      std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
      outcome.Cause = cause.what();
    }
    outcome.FailedAt = at;
    if (FinishAfterFailure) Writer.Finish();
  }
  Writer.OnFileWritten = nullptr;
  return outcome;
}

TEST(PageImageThreads, EightThreadsWriteTheBytesOfOne) {
  struct TCase {
    TWriter Writer;
    TPixelFormat Format;
    bool Wide;
  };
  std::vector<TCase> cases;
  for (TWriter w : {TWriter::BMP, TWriter::JPEG, TWriter::PNG})
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit})
      cases.push_back({w, f, false});
  cases.push_back({TWriter::JPEG, pf24bit, true});
  cases.push_back({TWriter::BMP, pf8bit, true});
  cases.push_back({TWriter::PNG, pf24bit, true});
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(WriterName(c.Writer)) + " " + std::to_string(static_cast<int>(c.Format)) +
                 (c.Wide ? " UTF-8" : ""));
    TOptionsScope options(c.Format);
    std::optional<test::TUtf8Texts> utf8;
    if (c.Wide) utf8.emplace();
    const std::vector<TPage> report = Report(21, c.Wide);
    std::vector<std::string> files[2];
    for (unsigned threads : {1u, 8u}) {
      TTempDir dir;
      auto writer = MakeWriter(c.Writer, dir.File(std::string("job") + Extension(c.Writer)), threads);
      const TOutcome outcome = Play(*writer, report);
      ASSERT_FALSE(outcome.Error) << *outcome.Error;
      EXPECT_TRUE(outcome.ReportedOnEngineThread);
      EXPECT_EQ(outcome.WorkersSeen, threads == 1 ? 0u : threads);
      ASSERT_EQ(outcome.Reported.size(), report.size());
      for (std::size_t p = 0; p < report.size(); ++p) {
        // Reported in page order, and in place when reported (the folder is read at the end).
        EXPECT_EQ(outcome.Reported[p], dir.File("IMG" + std::string(p + 1 < 10 ? "000" : "00") +
                                                std::to_string(p + 1) + Extension(c.Writer)));
        files[threads == 8].push_back(ReadFile(outcome.Reported[p]));
      }
      EXPECT_EQ(dir.Files().size(), report.size());  // no temporary file left
    }
    for (std::size_t p = 0; p < files[0].size(); ++p)
      EXPECT_TRUE(test::SameBytes(files[1][p], files[0][p])) << p + 1;
  }
  EXPECT_EQ(Workers(), 0u);
}

// Lines, boxes and pictures drawn by the workers from their copies of the pages (the capture's
// drawings are gone once a page has been replayed): the bytes of one thread.
TEST(PageImageThreads, DrawingsOnEightThreadsAreTheBytesOfOne) {
  std::vector<TPage> report = Report(12);
  for (std::size_t p = 0; p < report.size(); ++p) {
    TPage& page = report[p];
    const double y = static_cast<double>(10 * p);
    page.insert(page.begin(), test::MakeBox(90, 90, 1000, 120, clSilver, {5, clNavy, TPenStyle::psDash}));
    page.push_back(test::MakePicture(1500, 80, 480, 240, test::LogoPicture()));
    page.push_back(test::MakeLine(100, 2000 + y, 2000, 2400, {4, clRed}));
    page.push_back(test::MakeLine(100, 2500, 2000, 2500, {3, clBlack, TPenStyle::psDash}));
    if (p % 3 == 0) page.push_back(test::MakePicture(100 + y, 2550, 640, 300, test::PhotoPicture()));
  }
  for (TWriter w : {TWriter::BMP, TWriter::JPEG, TWriter::PNG})
    for (TPixelFormat f : {pf4bit, pf8bit, pf16bit, pf24bit}) {
      SCOPED_TRACE(std::string(WriterName(w)) + " " + std::to_string(static_cast<int>(f)));
      TOptionsScope options(f);
      std::vector<std::string> files[2];
      for (unsigned threads : {1u, 8u}) {
        TTempDir dir;
        auto writer = MakeWriter(w, dir.File(std::string("job") + Extension(w)), threads);
        test::RunJob(*writer, report);
        ASSERT_EQ(writer->WrittenFiles().size(), report.size());
        for (const std::string& file : writer->WrittenFiles()) files[threads == 8].push_back(ReadFile(file));
      }
      for (std::size_t p = 0; p < files[0].size(); ++p)
        EXPECT_TRUE(test::SameBytes(files[1][p], files[0][p])) << p + 1;
    }
  EXPECT_EQ(Workers(), 0u);
}

// Page 7's file cannot be written (a folder bears its name): pages 1 to 6 stay and are reported,
// the later pages are abandoned, and the message is the one of a single thread. The workers are
// gone whether the host finishes the failed job or only destroys the writer.
TEST(PageImageThreads, AFailureOnPage7KeepsPages1To6) {
  const std::vector<TPage> report = Report(40);
  for (TWriter w : {TWriter::BMP, TWriter::JPEG, TWriter::PNG})
    for (bool finish : {false, true}) {
      SCOPED_TRACE(std::string(WriterName(w)) + (finish ? ", finished" : ", destroyed"));
      std::optional<std::string> single;
      for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(threads);
        TTempDir dir;
        std::filesystem::create_directory(dir.File("IMG0007.bmp"));
        auto writer = MakeWriter(w, dir.File("Sales.bmp"), threads);
        const TOutcome outcome = Play(*writer, report, finish);
        ASSERT_TRUE(outcome.Error);
        EXPECT_EQ(*outcome.Error, "File Error: " + dir.File("IMG0007.bmp") + ": Is a directory");
        std::string cause = outcome.Cause;
        if (const std::size_t at = cause.find(dir.Path().string()); at != std::string::npos)
          cause.replace(at, dir.Path().string().size(), "DIR");
        if (threads == 1) {
          EXPECT_EQ(outcome.FailedAt, 7u);
          single = cause;
        } else {
          EXPECT_TRUE(outcome.FailedAt == 0 || outcome.FailedAt >= 7) << outcome.FailedAt;
          EXPECT_EQ(cause, single);
        }
        std::vector<std::string> kept, names;
        for (int p = 1; p <= 6; ++p) {
          names.push_back("IMG000" + std::to_string(p) + ".bmp");
          kept.push_back(dir.File(names.back()));
        }
        EXPECT_EQ(outcome.Reported, kept);
        if (finish) {
          EXPECT_EQ(writer->WrittenFiles(), std::vector<std::string>{});  // reported, not kept
        }
        writer.reset();
        names.push_back("IMG0007.bmp");  // the folder
        EXPECT_EQ(dir.Files(), names);
        for (int p = 1; p <= 6; ++p)
          EXPECT_EQ(ReadFile(kept[p - 1]).substr(0, 2), w == TWriter::BMP   ? "BM"
                                                        : w == TWriter::PNG ? "\x89P"
                                                                            : "\xFF\xD8");
        EXPECT_EQ(Workers(), 0u);
      }
    }
}

// The other failures keep their messages too: a paper too large for a picture fails the first page.
// Without OnFileWritten the files are listed in WrittenFiles, in page order.
TEST(PageImageThreads, APictureThatCannotBeMadeFailsAsOnOneThread) {
  TTempDir dir;
  const std::vector<TPage> report = Report(3);
  std::optional<std::string> single;
  for (unsigned threads : {1u, 4u}) {
    auto writer = MakeWriter(TWriter::JPEG, dir.File("Sales.jpg"), threads);
    const TFont font;
    writer->Start(2100, 2000000, font);
    std::optional<std::string> error;
    try {
      for (int p = 0; p < 3; ++p) {
        writer->NewPage();
        writer->TextOut(100, 100, font, clWhite, taLeftJustify, "Sales");
        writer->EndPage();
      }
      writer->Finish();
    } catch (const EPrinter& e) {
      error = e.what();
      EXPECT_THROW(std::rethrow_if_nested(e), Exception);  // the cause kept
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(
        error->rfind("File Error: " + dir.File("IMG0001.jpg") + ": Cannot make a bitmap of 793 x 755905", 0),
        0u)
        << *error;
    if (single) {
      EXPECT_EQ(error, single);
    }
    single = error;
    EXPECT_TRUE(dir.Files().empty());
    EXPECT_TRUE(writer->WrittenFiles().empty());
    // The next job of the same writer goes through.
    test::RunJob(*writer, report);
    EXPECT_EQ(writer->WrittenFiles(),
              (std::vector<std::string>{dir.File("IMG0001.jpg"), dir.File("IMG0002.jpg"),
                                        dir.File("IMG0003.jpg")}));
    for (const std::string& f : writer->WrittenFiles()) std::filesystem::remove(f);
  }
}

// A budget smaller than one picture: each page is drawn alone, in turn, and the files are those
// of one thread, reported in page order.
TEST(PageImageThreads, PicturesLargerThanTheBudgetAreDrawnOneAtATime) {
  TTempDir dir;
  std::vector<std::string> reported, names;
  {
    TPagePictureQueue queue(
        4, [&](const std::string& Name) { reported.push_back(Name); }, 1);
    for (int p = 1; p <= 6; ++p) {
      auto job = std::make_unique<TPagePictureJob>();
      job->PageWidth = 50000 + 1000 * (p % 2);  // µm: two sizes, so no picture fits the next page
      job->PageHeight = 30000;
      job->PixelFormat = pf24bit;
      job->Kind = TPictureFile::pfPNG;
      job->Name = dir.File("page" + std::to_string(p) + ".png");
      names.push_back(job->Name);
      queue.Add(std::move(job));
    }
    queue.Finish();
  }
  EXPECT_EQ(reported, names);
  for (int p = 1; p <= 6; ++p) {
    const std::string one = dir.File("one" + std::to_string(p) + ".png");
    SavePagePicture(*CreatePagePicture(50000 + 1000 * (p % 2), 30000, pf24bit), TPictureFile::pfPNG, one);
    EXPECT_TRUE(test::SameBytes(ReadFile(names[p - 1]), ReadFile(one))) << p;
  }
  EXPECT_EQ(Workers(), 0u);
}

}  // namespace
}  // namespace velto
