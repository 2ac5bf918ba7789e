// Every HTML page of the built-in sample report, parsed by html5lib as a browser would parse it:
// the text cells hold the report's runs, in the order of their lines and, within a line, from left
// to right, with &, <, quotes, é and € read back as the report has them, whatever the reader's
// default character set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/sample_report.h"
#include "core/velto_filter.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"
#include <velto/driver.h>
#include <velto/recording_reader.h>

namespace velto {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// Keeps the texts of each replayed page in replay order, which the HTML writer follows.
class TTextLog : public TVeltoFilter {
 public:
  using TVeltoFilter::TVeltoFilter;
  TTexts Pages;

 protected:
  void StartPage() override {
    TVeltoFilter::StartPage();
    Pages.emplace_back();
  }
  void ProcessBand(TReportBand& Band) override {
    for (const TReportItem* item : Band) Pages.back().push_back(Cp1252ToUtf8(item->Text));
  }
};

// Parses as a browser whose own default is UTF-8 (or a web server that names none): the page's
// META element must make é and € read as windows-1252.
const char* const ReadCells = R"(import sys, html5lib
for name in sys.argv[1:]:
    doc = html5lib.parse(open(name, 'rb').read(), namespaceHTMLElements=False, default_encoding='utf-8',
                         useChardet=False)
    print('PAGE ' + doc.find('head/title').text)
    for td in doc.iter('td'):
        text = ''.join(td.itertext())
        if text:
            print('TEXT ' + text)
)";

TEST(HTMLInterop, Html5libReadsTheSampleReportsRunsInOrder) {
  VELTO_REQUIRE_READERS("python3:html5lib");
  test::TTempDir dir;
  TTextLog log(dir.File("log.htm"));
  auto source = OpenRecordingDocument(std::string(SampleReport()), "sample");
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = &log;
  TDriver(*source).Play(jobs);
  ASSERT_TRUE(jobs[0].Finished) << jobs[0].Error;
  ASSERT_EQ(log.Pages.size(), 3u);

  std::string listed;
  const std::string program = (std::filesystem::path(test::BuildDir()) / "velto-export").string();
  ASSERT_EQ(test::RunCommand("'" + program + "' -q --demo '" + dir.File("demo") + "'", &listed), 0);
  std::string files;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);)
    if (line.find("/html/") != std::string::npos && line.ends_with(".HTM")) files += " '" + line + "'";
  test::WriteFile(dir.File("cells.py"), ReadCells);
  std::string cells;
  ASSERT_EQ(test::RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + dir.File("cells.py") + "'" + files,
                             &cells),
            0);

  TTexts read;
  std::istringstream out(cells);
  for (std::string line; std::getline(out, line);) {
    if (line.starts_with("PAGE ")) {
      EXPECT_EQ(line, "PAGE Velto Trading sales report");
      read.emplace_back();
    } else {
      ASSERT_FALSE(read.empty());
      read.back().push_back(line.substr(5));
    }
  }
  EXPECT_EQ(read, log.Pages);
  // A few texts that a parser reads differently when they are not escaped or are mis-encoded.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_NE(std::find(read[0].begin(), read[0].end(), "Paper <A4> 80 g"), read[0].end());
  EXPECT_NE(std::find(read[0].begin(), read[0].end(), "Caf\xC3\xA9 & Bar supplies"), read[0].end());
  EXPECT_NE(std::find(read[0].begin(), read[0].end(), "\xE2\x82\xAC 1,740.00"), read[0].end());
}

}  // namespace
}  // namespace velto
