// Chromium prints the placement report as each web writer exports it, on A4 without margins, and
// poppler reads back where every word landed: each run must be whole, on one line, in its place.
// Chromium prints CSS pixels at 96 per inch, so the print's millimetres are the page's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/placement.h"
#include "interop/realistic_reports.h"
#include "support/fixed_size_filter.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::FindProgram;
using test::TTempDir;

// How many runs the reader showed whole and how many of those in place, from the check's faults.
std::string Shares(const std::vector<test::TExpectedRun>& Runs, const std::vector<std::string>& Faults) {
  std::size_t broken = 0, away = 0;
  for (const std::string& f : Faults) {
    if (f.find("\" not found whole") != std::string::npos)
      ++broken;
    else if (f.find("\" found at ") != std::string::npos)
      ++away;
  }
  return std::to_string(Runs.size() - broken) + " of " + std::to_string(Runs.size()) + " runs whole, " +
         std::to_string(Runs.size() - broken - away) + " whole and in place";
}

// The pages set places in whole pixels, truncated. Chromium keeps the edge that alignment fixes and
// the top of the line within two of them. The far edge moves with Chromium's own widths: it sets a
// text up to 1.5 % narrower than the face's advances give at its size.
constexpr double Px = 1 / test::PixelsPerMm;  // mm
const test::TPlacementRules ChromiumRules{
    .Edge = 2 * Px, .FarEdge = 2 * Px, .WidthShare = 0.015, .Top = 2 * Px, .UnitsPerMm = test::PixelsPerMm};

// A text's line is as high as its font size in the table pages, so a large text's glyphs stand a
// little above its cell's top: for a 20-point heading more than two pixels.
const test::TPlacementRules ChromiumLargeTextRules{
    .Edge = 2 * Px, .FarEdge = 2 * Px, .WidthShare = 0.015, .Top = 3 * Px, .UnitsPerMm = test::PixelsPerMm};

template <class TFilter>
void CheckPrintedPlacement(const std::vector<test::TPage>& report,
                           const test::TPlacementRules& rules = ChromiumRules) {
  VELTO_REQUIRE_READERS("chromium", "pdftotext");
  TTempDir dir;
  {
    TFilter filter(dir.File("placement.htm"));
    test::RunJob(filter, report, 2100, 2970, true);
  }
  const std::vector<test::TFoundWord> words = test::ChromiumPrintedWords(dir, dir.File("RPT0001.HTM"));
  ASSERT_FALSE(words.empty());
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(report);
  const std::vector<std::string> faults = test::CheckPlacement(runs, words, rules);
  EXPECT_TRUE(faults.empty()) << Shares(runs, faults) << "\n" << test::Describe(faults);
}

TEST(WebPlacement, ChromiumPrintsEveryHTMLTableRunWholeInPlace) {
  CheckPrintedPlacement<THTMLFilter>(test::PlacementReport());
}

TEST(WebPlacement, ChromiumPrintsEveryCSS2RunWholeInPlace) {
  CheckPrintedPlacement<TCSS2Filter>(test::PlacementReport());
}

// Lines that begin above the bottom of the line before them: each stands at its own top, and so
// does every line after them.
TEST(WebPlacement, ChromiumPrintsEveryHTMLTableRunInPlaceAfterOverlappingLines) {
  CheckPrintedPlacement<THTMLFilter>(test::OverlapReport(), ChromiumLargeTextRules);
}

TEST(WebPlacement, ChromiumPrintsEveryCSS2RunInPlaceAfterOverlappingLines) {
  CheckPrintedPlacement<TCSS2Filter>(test::OverlapReport());
}

// The reports a user exports, printed from the HTML table pages: at least 99 % of their runs whole
// and within 1.5 mm of their place. The figures go to the output.
TEST(WebPlacement, ChromiumPrintsTheRunsOfRealisticReportsInPlace) {
  VELTO_REQUIRE_READERS("chromium", "pdftotext");
  std::size_t runs = 0, inPlace = 0;
  for (const auto& [name, report] : test::RealisticReports()) {
    TTempDir dir;
    {
      THTMLFilter filter(dir.File("report.htm"));
      test::RunJob(filter, report, 2100, 2970, true);
    }
    const std::vector<test::TExpectedRun> expected = test::ExpectedRuns(report);
    std::vector<bool> faulty;
    const std::vector<std::string> faults =
        test::CheckPlacement(expected, test::ChromiumPrintedWords(dir, dir.File("RPT0001.HTM")),
                             test::WithinOneAndAHalfMm, &faulty);
    const auto good = static_cast<std::size_t>(std::count(faulty.begin(), faulty.end(), false));
    std::cout << "HTML table, " << name << ": " << good << " of " << expected.size() << " runs in place\n"
              << test::Describe(faults);
    runs += expected.size(), inPlace += good;
  }
  std::cout << "HTML table: " << inPlace << " of " << runs << " runs whole and in place\n";
  EXPECT_GE(inPlace, runs * 99 / 100) << inPlace << " of " << runs;
}

// A page printed from the browser comes out on one sheet of the report's paper, whatever the
// browser's own paper: A4 and US Letter, and a page whose last line stands at the paper's foot.
template <class TFilter>
void CheckPrintedPaper() {
  VELTO_REQUIRE_READERS("chromium", "pdfinfo");
  struct TPaper {
    const char* Name;
    int Width, Height;  // tenths of a millimetre
  };
  for (const TPaper& paper : {TPaper{"A4", 2100, 2970}, TPaper{"Letter", 2159, 2794}}) {
    SCOPED_TRACE(paper.Name);
    TTempDir dir;
    const TFont font = test::MakeFont("Arial", 10);
    {
      TFilter filter(dir.File("paper.htm"));
      test::RunJob(filter,
                   {{test::MakeRun(100, 100, "Top line", font)},
                    {test::MakeRun(100, 100, "Second page", font),
                     test::MakeRun(100, paper.Height - 60, "At the foot", font)}},
                   paper.Width, paper.Height);
    }
    for (const char* page : {"RPT0001.HTM", "RPT0002.HTM"}) {
      SCOPED_TRACE(page);
      test::ChromiumPrintedWords(dir, dir.File(page));
      std::string info;
      ASSERT_EQ(test::RunCommand("pdfinfo " + test::ShellQuote(dir.File("print.pdf")) + " 2>&1", &info), 0)
          << info;
      EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
      // Chromium rounds the sheet to its own units, a fraction of a point.
      double width = 0, height = 0;
      const std::size_t size = info.find("Page size:");
      ASSERT_NE(size, std::string::npos) << info;
      ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf pts", &width, &height), 2) << info;
      EXPECT_NEAR(width, paper.Width / 254.0 * 72, 0.5) << info;
      EXPECT_NEAR(height, paper.Height / 254.0 * 72, 0.5) << info;
    }
  }
}

TEST(WebPlacement, ChromiumPrintsAnHTMLTablePageOnOneSheetOfItsPaper) { CheckPrintedPaper<THTMLFilter>(); }

TEST(WebPlacement, ChromiumPrintsACSS2PageOnOneSheetOfItsPaper) { CheckPrintedPaper<TCSS2Filter>(); }

// Two texts given a box far narrower than the browser sets them: the left-aligned one overflows to
// the right without pushing the run after it along its line, the right-aligned one to the left,
// keeping its right end at its box's right end; the line below stays where it was.
template <class TFilter>
void CheckTextsWiderThanMeasured() {
  VELTO_REQUIRE_READERS("chromium", "pdftotext");
  const TFont font = test::MakeFont("Arial", 10);
  const std::vector<test::TPage> report = {{
      test::MakeRun(200, 300, "Set far wider than measured", font),
      test::MakeRun(900, 300, "next cell", font),
      test::MakeRun(1800, 400, "Right end stays", font, taRightJustify),
      test::MakeRun(200, 500, "next line", font),
  }};
  std::vector<test::TExpectedRun> runs = test::ExpectedRuns(report);
  ASSERT_EQ(runs.size(), 4u);
  constexpr double narrow = 5;  // mm
  TTempDir dir;
  {
    test::TFixedSizeFilter<TFilter> filter(dir.File("narrow.htm"));
    for (std::size_t r : {0, 2}) {
      const test::TBox& b = runs[r].Box;
      filter.SetSize(report[0][r].Text, static_cast<std::int32_t>(narrow * 1000),
                     static_cast<std::int32_t>(std::lround((b.Bottom - b.Top) * 1000)));
    }
    test::RunJob(filter, report, 2100, 2970, true);
  }
  // The right-aligned text ends where its narrow box ends: 2 mm left of its anchor, where the
  // measured text ends too.
  const std::vector<std::string> faults =
      test::CheckPlacement(runs, test::ChromiumPrintedWords(dir, dir.File("RPT0001.HTM")), ChromiumRules);
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

TEST(WebPlacement, ChromiumKeepsHTMLTableCellsInPlaceAroundTextsWiderThanMeasured) {
  CheckTextsWiderThanMeasured<THTMLFilter>();
}

TEST(WebPlacement, ChromiumKeepsCSS2RunsInPlaceAroundTextsWiderThanMeasured) {
  CheckTextsWiderThanMeasured<TCSS2Filter>();
}

}  // namespace
}  // namespace velto
