// Where a reader put each run of a report. The placement report holds what makes a page hard to
// show faithfully: left-, right- and centred runs near both margins, white bold text on a navy
// band, italic, underline, strike-out, descenders at the page's foot and descriptions with spaces.
// The capture gives every run its box (where its text starts after alignment, its top, its
// measured size); a reader's words are then matched to the runs, and every run must be found whole,
// on one line, in its place, without overlapping a run it does not overlap in the report.
#pragma once

#include <string>
#include <vector>

#include "core/text_encoding.h"
#include "support/test_support.h"

namespace velto::test {

// A box on a page in millimetres from its top left corner; Page counts from 1.
struct TBox {
  int Page = 1;
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

// A run of the report with the box the capture gave it. Text is UTF-8.
struct TExpectedRun {
  std::string Text;
  TAlignment Alignment = taLeftJustify;
  TBox Box;
};

// A word as a reader found it. Text is UTF-8.
struct TFoundWord {
  std::string Text;
  TBox Box;
};

// The placement report: one A4 page (2100 x 2970 tenths of a millimetre).
std::vector<TPage> PlacementReport();

// A report in many scripts, its texts in UTF-8 (export it with the texts taken as UTF-8): one A4
// page with a table of branches whose rows hold a Windows-1252 run (the country) beside runs in
// Polish, Czech, Turkish, Greek, Cyrillic, Hebrew, Chinese and Japanese, in Arial, Times New Roman
// and Courier New, regular, bold and italic, and amounts with currency signs beyond Windows-1252.
std::vector<TPage> MultilingualReport();

// An invoice whose cells are data: one A4 page with a heading line, five item lines (an ISO date,
// a description, a quantity, a unit price and an amount with the euro sign before it, one amount
// negative in parentheses, one a percent discount), then totals lines that skip columns: the
// label in the Description column and the amount in the Amount column only. Texts are
// Windows-1252 and ASCII-safe in UTF-8 (the euro sign is the only character beyond ASCII, given
// as the engine's byte 0x80).
std::vector<TPage> InvoiceReport();
// The amounts of the invoice's item lines, and its total, as numbers.
std::vector<double> InvoiceAmounts();
double InvoiceTotal();

// The runs of Pages in the order they were drawn, with their captured boxes (millimetres).
std::vector<TExpectedRun> ExpectedRuns(const std::vector<TPage>& Pages);

// The words of `pdftotext -bbox` output, their boxes converted from points to millimetres.
std::vector<TFoundWord> ParseWordBoxes(const std::string& Xhtml);

// The words of Page (a web page) as headless Chromium prints it on A4 paper without margins, read
// back by `pdftotext -bbox`. The print stays in Dir as print.pdf. Chromium prints CSS pixels at 96
// per inch, so the print's millimetres are the page's.
std::vector<TFoundWord> ChromiumPrintedWords(const TTempDir& Dir, const std::string& Page);

struct TPlacementRules {
  double Tolerance = 1.5;  // mm
  bool Vertical = true;    // false for formats that flow (RTF): only horizontal places count
  // How much wider or narrower than our measure a reader may set a text (browsers use fractional
  // pixel sizes): the edges away from a run's alignment point may move by this share of its width.
  double WidthShare = 0.03;
};

// Every fault found, one line each: a run not found whole on one line, a run away from its place
// (the alignment point: left edge, right edge or centre, within Tolerance; the other edges within
// Tolerance plus WidthShare of the width; the vertical centre within Tolerance), and two runs that
// overlap where the report's boxes do not. Empty when every run is whole and in place.
std::vector<std::string> CheckPlacement(const std::vector<TExpectedRun>& Runs,
                                        const std::vector<TFoundWord>& Words,
                                        const TPlacementRules& Rules = {});

// The faults as one message for a test's failure output.
std::string Describe(const std::vector<std::string>& Faults);

}  // namespace velto::test
