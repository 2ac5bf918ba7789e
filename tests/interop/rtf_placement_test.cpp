// LibreOffice lays out the RTF document of the placement report, and every run must stand where the
// report put it across the paper, whole and on one line, and as far below the line above it as in
// the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "formats/rtf/rtf_filter.h"
#include "interop/placement.h"
#include "interop/realistic_reports.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::FindProgram;
using test::RunCommand;
using test::TTempDir;

using test::ShellQuote;

// The document places texts across the paper in twips, and LibreOffice keeps the edge that
// alignment fixes within 0.3 mm; the far edge moves with its own widths, up to 1.5 % narrower than
// the face's advances give. Down the page the document flows: each line's baseline is held to its
// distance from the line above, from the top margin (2.5 mm) down.
const test::TPlacementRules LibreOfficeRules{
    .Edge = 0.3, .FarEdge = 0.3, .WidthShare = 0.015, .Top = 0.1, .FromLineAbove = true, .FlowTop = 2.5};

// LibreOffice's words of report as the RTF writer exports it.
std::vector<test::TFoundWord> LibreOfficeWords(const TTempDir& dir, const std::vector<test::TPage>& report) {
  {
    TRTFFilter filter(dir.File("placement.rtf"));
    test::RunJob(filter, report);
  }
  std::string out;
  EXPECT_EQ(RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" + dir.File("profile") +
                           " --convert-to pdf --outdir " + ShellQuote(dir.File("out")) + " " +
                           ShellQuote(dir.File("placement.rtf")) + " 2>&1",
                       &out),
            0)
      << out;
  // MuPDF gives each character's origin in LibreOffice's layout, and so each line's baseline.
  const auto words = test::MuPDFWords(dir, dir.File("out/placement.pdf"));
  EXPECT_FALSE(words.empty());
  return words;
}

void CheckPlacement(const std::vector<test::TPage>& report, const test::TPlacementRules& rules) {
  VELTO_REQUIRE_READERS("soffice", "mutool");
  TTempDir dir;
  const auto faults = test::CheckPlacement(test::ExpectedRuns(report), LibreOfficeWords(dir, report), rules);
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

TEST(RTFPlacement, LibreOfficePutsEveryRunInItsPlace) {
  CheckPlacement(test::PlacementReport(), LibreOfficeRules);
}

// Lines that begin above the bottom of the line before them: each stands as far below the line
// above it as in the report, and so does every line after them.
TEST(RTFPlacement, LibreOfficePutsEveryRunInItsPlaceAfterOverlappingLines) {
  CheckPlacement(test::OverlapReport(), LibreOfficeRules);
}

// The reports a user exports: at least 99 % of their runs whole, in their place across the paper
// and within 1.5 mm of their distance from the line above. The figures go to the output.
TEST(RTFPlacement, LibreOfficePutsTheRunsOfRealisticReportsInPlace) {
  VELTO_REQUIRE_READERS("soffice", "mutool");
  test::TPlacementRules rules = test::WithinOneAndAHalfMm;
  rules.FromLineAbove = true, rules.FlowTop = LibreOfficeRules.FlowTop;
  std::size_t runs = 0, inPlace = 0;
  for (const auto& [name, report] : test::RealisticReports()) {
    TTempDir dir;
    const std::vector<test::TExpectedRun> expected = test::ExpectedRuns(report);
    std::vector<bool> faulty;
    const std::vector<std::string> faults =
        test::CheckPlacement(expected, LibreOfficeWords(dir, report), rules, &faulty);
    const auto good = static_cast<std::size_t>(std::count(faulty.begin(), faulty.end(), false));
    std::cout << "RTF, " << name << ": " << good << " of " << expected.size() << " runs in place\n"
              << test::Describe(faults);
    runs += expected.size(), inPlace += good;
  }
  std::cout << "RTF: " << inPlace << " of " << runs << " runs whole and in place\n";
  EXPECT_GE(inPlace, runs * 99 / 100) << inPlace << " of " << runs;
}

}  // namespace
}  // namespace velto
