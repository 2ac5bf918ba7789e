// LibreOffice lays out the RTF document of the placement report, and every run must stand where the
// report put it across the paper: whole, on one line, within 1.5 mm of its place. The document flows,
// so only horizontal places count.
#include <gtest/gtest.h>

#include "formats/rtf/rtf_filter.h"
#include "interop/placement.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::FindProgram;
using test::RunCommand;
using test::TTempDir;

using test::ShellQuote;

TEST(RTFPlacement, LibreOfficePutsEveryRunInItsPlace) {
  VELTO_REQUIRE_READERS("soffice", "pdftotext");
  TTempDir dir;
  const auto report = test::PlacementReport();
  {
    TRTFFilter filter(dir.File("placement.rtf"));
    test::RunJob(filter, report);
  }
  std::string out;
  ASSERT_EQ(RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" + dir.File("profile") +
                           " --convert-to pdf --outdir " + ShellQuote(dir.File("out")) + " " +
                           ShellQuote(dir.File("placement.rtf")) + " 2>&1",
                       &out),
            0)
      << out;
  ASSERT_EQ(RunCommand("pdftotext -bbox " + ShellQuote(dir.File("out/placement.pdf")) + " " +
                           ShellQuote(dir.File("words.html")) + " 2>&1",
                       &out),
            0)
      << out;
  const auto words = test::ParseWordBoxes(test::ReadFile(dir.File("words.html")));
  ASSERT_FALSE(words.empty());
  const auto faults = test::CheckPlacement(test::ExpectedRuns(report), words, {1.5, false});
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

}  // namespace
}  // namespace velto
