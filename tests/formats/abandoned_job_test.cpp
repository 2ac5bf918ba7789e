// A job of any writer that fails once it has started, on a page or at its end, or whose filter is
// destroyed in the middle of a page: every name it was to write keeps what it had, an existing file byte for byte, and no temporary file is left, at
// once (not only when the filter goes). The base filter drops the job's streams unclosed; no writer
// closes or removes a file by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/png_filter.h"
#include "formats/pdf/pdf_filter.h"
#include "formats/rtf/rtf_filter.h"
#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "formats/sheet/xlsx_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

// A writer that fails on page FailPage, once the page's runs have been handed to it (0: at the
// end of the job, before the writer finishes its file).
template <class TWriter>
class TFailing : public TWriter {
 public:
  TFailing(std::string FileName, int FailPage) : TWriter(std::move(FileName)), FailPage(FailPage) {}

 protected:
  void ProcessBand(TReportBand& Band) override {
    TWriter::ProcessBand(Band);
    if (this->PageNo == FailPage) throw EWriteError("stopped on page " + std::to_string(FailPage));
  }
  void FinishJob() override {
    if (FailPage == 0) throw EWriteError("stopped at the end");
    TWriter::FinishJob();
  }

 private:
  int FailPage;
};

using TMaker = std::function<std::unique_ptr<TExportFilter>(const std::string&, int)>;
template <class TWriter>
TMaker Maker() {
  return [](const std::string& FileName, int FailPage) {
    return std::make_unique<TFailing<TWriter>>(FileName, FailPage);
  };
}

struct TWriterCase {
  const char* Token;
  const char* JobFile;
  TMaker Make;
  bool PageFiles;
};

std::vector<test::TPage> ThreePages() {
  std::vector<test::TPage> pages;
  for (int p = 1; p <= 3; ++p)
    pages.push_back({test::MakeRun(100, 100, "page " + std::to_string(p)), test::MakeRun(100, 200, "more")});
  return pages;
}

// The names of Dir's files, with their bytes.
std::map<std::string, std::string> Contents(const fs::path& Dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(Dir))
    files[e.path().filename().string()] = test::ReadFile(e.path().string());
  return files;
}

TEST(AbandonedJob, EveryNameKeepsWhatItHad) {
  const TWriterCase writers[] = {
      {"html", "x.htm", Maker<THTMLFilter>(), true}, {"css2", "x.htm", Maker<TCSS2Filter>(), true},
      {"rtf", "x.rtf", Maker<TRTFFilter>(), false},  {"pdf", "x.pdf", Maker<TPDFFilter>(), false},
      {"xls", "x.xls", Maker<TXLSFilter>(), false},  {"xlsx", "x.xlsx", Maker<TXLSXFilter>(), false},
      {"wk1", "x.wk1", Maker<TWK1Filter>(), false},  {"wq1", "x.wq1", Maker<TWQ1Filter>(), false},
      {"bmp", "x.bmp", Maker<TBMPFilter>(), true},   {"jpeg", "x.jpg", Maker<TJPEGFilter>(), true},
      {"png", "x.png", Maker<TPNGFilter>(), true},
  };
  for (const TWriterCase& w : writers) {
    const std::string ext = fs::path(w.JobFile).extension().string();
    // Page 2, named after the job file or not, stands where the job fails.
    const std::vector<std::string> pageTwo = {"x0002" + ext, "RPT0002.HTM", "IMG0002" + ext};
    // -1: the program destroys the filter in the middle of page 2, without Finish.
    for (const int failPage : {2, 0, -1}) {
      for (const unsigned threads : {1u, 4u}) {
        test::TTempDir dir;
        test::WriteFile(dir.File(w.JobFile), std::string("yesterday's ") + w.Token + " report\n");
        // A page that was completed is replaced, as it should be: only page 2's name is watched,
        // where the job fails on page 2.
        if (failPage != 0)
          for (const std::string& name : pageTwo) test::WriteFile(dir.File(name), "yesterday's page 2\n");
        const std::map<std::string, std::string> before = Contents(dir.Path());
        std::unique_ptr<TExportFilter> filter = w.Make(dir.File(w.JobFile), failPage);
        filter->SetThreads(threads);
        SCOPED_TRACE(std::string(w.Token) +
                     (failPage > 0 ? " failing on page 2" : failPage == 0 ? " failing at the end" : " destroyed on page 2") +
                     ", " + std::to_string(threads) + " threads");
        if (failPage >= 0) {
          EXPECT_THROW(test::RunJob(*filter, ThreePages()), EWriteError);
        } else {
          const TFont font;
          filter->Start(2100, 2970, font);
          filter->NewPage();
          filter->TextOut(100, 100, font, clWhite, taLeftJustify, "page 1");
          filter->EndPage();
          filter->NewPage();
          filter->TextOut(100, 100, font, clWhite, taLeftJustify, "page 2");
          filter.reset();
        }
        const std::map<std::string, std::string> after = Contents(dir.Path());
        for (const auto& [name, bytes] : before) {
          ASSERT_TRUE(after.contains(name)) << name;
          EXPECT_TRUE(test::SameBytes(after.at(name), bytes)) << name;
        }
        for (const auto& [name, bytes] : after) EXPECT_NE(fs::path(name).extension(), ".tmp") << name;
        if (!w.PageFiles) {
          EXPECT_EQ(after.size(), before.size());
        }
      }
    }
  }
}

}  // namespace
}  // namespace velto
