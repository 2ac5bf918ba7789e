// Chromium prints the placement report as each web writer exports it, on A4 without margins, and
// poppler reads back where every word landed: each run must be whole, on one line, in its place.
// Chromium prints CSS pixels at 96 per inch, so the print's millimetres are the page's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/placement.h"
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

template <class TFilter>
void CheckPrintedPlacement() {
  VELTO_REQUIRE_READERS("chromium", "pdftotext");
  TTempDir dir;
  const std::vector<test::TPage> report = test::PlacementReport();
  {
    TFilter filter(dir.File("placement.htm"));
    test::RunJob(filter, report, 2100, 2970, true);
  }
  const std::vector<test::TFoundWord> words = test::ChromiumPrintedWords(dir, dir.File("RPT0001.HTM"));
  ASSERT_FALSE(words.empty());
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(report);
  const std::vector<std::string> faults = test::CheckPlacement(runs, words, ChromiumRules);
  EXPECT_TRUE(faults.empty()) << Shares(runs, faults) << "\n" << test::Describe(faults);
}

TEST(WebPlacement, ChromiumPrintsEveryHTMLTableRunWholeInPlace) { CheckPrintedPlacement<THTMLFilter>(); }

TEST(WebPlacement, ChromiumPrintsEveryCSS2RunWholeInPlace) { CheckPrintedPlacement<TCSS2Filter>(); }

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
