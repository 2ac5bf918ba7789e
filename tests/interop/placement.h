// Where a reader put each run of a report. The placement report holds what makes a page hard to
// show faithfully: left-, right- and centred runs near both margins, white bold text on a navy
// band, italic, underline, strike-out, descenders at the page's foot and descriptions with spaces.
// The capture gives every run its box (where its text starts after alignment, its top, its
// measured size); a reader's words are then matched to the runs, and every run must be found whole,
// on one line, in its place, without overlapping a run it does not overlap in the report.
#pragma once

#include <limits>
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

// A run of the report and where it belongs, from the recording and the face's own measure of its
// text: the anchor and top as the recording gives them, the width as the face's advances give it at
// the run's size, the height of a line of the face (its ascent above the baseline, its descent
// below). Text is UTF-8; lengths are millimetres.
struct TExpectedRun {
  std::string Text;
  TAlignment Alignment = taLeftJustify;
  // Where alignment fixes the text: its left edge, its right edge (2 mm left of a right-aligned
  // run's anchor) or its centre.
  double Anchor = 0;
  double Width = 0;
  // Where the glyphs' ink begins and ends, from the text's left edge (the first glyph's left side
  // bearing, the last one's outline).
  double InkLeft = 0, InkRight = 0;
  // How far the outlines' ink rises above the baseline and falls below it.
  double InkAbove = 0, InkBelow = 0;
  double Ascent = 0, Descent = 0;
  double Baseline = 0;  // the top of the run's line (the recording's top) plus the face's ascent
  std::string Face;     // the file of the run's face
  // The PostScript names of the faces that draw its characters: its own, and those fontconfig
  // matches for the characters its own face lacks.
  std::vector<std::string> Faces;
  TBox Box;  // from the left edge and the top of the line, Width by the line's height
};

// A word as a reader found it: its box, and its baseline where the reader gives it (mm from the
// page's top). Text is UTF-8.
struct TFoundWord {
  std::string Text;
  TBox Box;
  double Baseline = std::numeric_limits<double>::quiet_NaN();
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

// A page of lines that begin above the bottom of the line before them, as page headers have them:
// one A4 page with a 14-point title at 12 mm and a small right-aligned "Page 1" starting 2 mm lower
// beside it, a three-line address block beside a one-line date that starts 2 mm below its first
// line, a 20-point heading beside an 8-point label wholly within its height, then ordinary lines
// of a statement (date, description, amount) down to the foot of the page.
std::vector<TPage> OverlapReport();

// A type specimen: one A4 page with a header (a title and its page number beside it, lower), then
// for each of Arial, Times New Roman and Courier New, regular, bold and italic, a pangram at sizes
// from 8 to 28 points, each with its size in 8-point Arial beside it on the same baseline, so that
// the label begins below the sample's top.
std::vector<TPage> SpecimenReport();

// The runs of Pages in the order they were drawn, where the recording and the faces' own measure
// put them (millimetres).
std::vector<TExpectedRun> ExpectedRuns(const std::vector<TPage>& Pages);

// The words of `pdftotext -bbox` output, their boxes converted from points to millimetres.
std::vector<TFoundWord> ParseWordBoxes(const std::string& Xhtml);

// The words of MuPDF's structured text of the PDF file Path (`mutool draw -F stext`), each with
// its baseline and its box from its characters' origins and advances. Scratch files go to Dir.
std::vector<TFoundWord> MuPDFWords(const TTempDir& Dir, const std::string& Path);

// The words of Page (a web page) as headless Chromium prints it, on the paper the page asks for,
// read back by `pdftotext -bbox`. The print stays in Dir as print.pdf. Chromium prints CSS pixels
// at 96 per inch, so the print's millimetres are the page's.
std::vector<TFoundWord> ChromiumPrintedWords(const TTempDir& Dir, const std::string& Page);

// How near a reader must put each run. Lengths are millimetres.
struct TPlacementRules {
  double Edge = 0.3;      // the edge or the centre that alignment fixes
  double FarEdge = 0.3;   // the other edges, where the reader's own widths count
  double WidthShare = 0;  // and, besides FarEdge, this share of the run's width
  bool Vertical = true;   // false for formats that flow (RTF): only horizontal places count
  double Top = 0.3;       // the baseline, where the reader gives it, else the top of the line
  // For formats that flow: a run's baseline is held to its distance from the baseline of the
  // nearest line above it that holds a run in its face and size, not to the page's top.
  bool FromLineAbove = false;
  // Where such a flow begins (its top margin): a run above it is set from there down, out of its
  // place, and so is no line above for the runs below it.
  double FlowTop = 0;
  // A format that writes places in whole units (points, pixels) truncates them: the expected
  // left edge, top and baseline are truncated alike to this many units a millimetre (the formats
  // count 0.03937 inch to the millimetre). 0: no grid.
  double UnitsPerMm = 0;
};
// The units of the formats' grids: points and pixels at 96 per inch.
inline constexpr double PointsPerMm = 0.03937 * 72;
inline constexpr double PixelsPerMm = 0.03937 * 96;

// Every fault found, one line each: a run not found whole on one line, a run away from its place,
// and two runs that overlap where the report's boxes do not. Empty when every run is whole and in
// place. Faulty, where given, gets for each run whether a fault names it.
std::vector<std::string> CheckPlacement(const std::vector<TExpectedRun>& Runs,
                                        const std::vector<TFoundWord>& Words,
                                        const TPlacementRules& Rules = {},
                                        std::vector<bool>* Faulty = nullptr);

// The faults as one message for a test's failure output.
std::string Describe(const std::vector<std::string>& Faults);

}  // namespace velto::test
