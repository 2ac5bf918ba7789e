// The reports a user exports, for the share of runs a reader puts whole and in place: the invoice,
// pages of the benchmarks' ledger and the type specimen. Link bench/ledger_workload.cpp with the
// test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/ledger_workload.h"
#include "interop/placement.h"
#include "support/test_support.h"

namespace velto::test {

// Page Page (from 1) of the ledger, with a page header: a 14-point title at 12 mm and a small page
// number 2 mm lower beside it, which the first ledger line begins within.
inline TPage LedgerPage(int Page) {
  static const TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
  static const TFont title = MakeFont("Times New Roman", 14, {TFontStyle::fsBold});
  static const TFont small = MakeFont("Arial", 8);
  const std::vector<ledger_run> runs = LedgerRuns(Page);
  TPage p;
  p.push_back(MakeRun(100, 120, "General ledger 2026", title));
  p.push_back(MakeRun(2000, 140, "Page " + std::to_string(Page), small, taRightJustify));
  for (std::size_t i = runs.size() - LEDGER_RUNS_PER_PAGE; i < runs.size(); ++i) {
    const ledger_run& r = runs[i];
    p.push_back(
        MakeRun(r.x, r.y, r.text, LedgerFont(r.font), alignments[r.align], LedgerColor(r.background)));
  }
  return p;
}

// The invoice, the first two ledger pages and the type specimen, each a one-page report of its
// own (a flow does not keep the pages of the report), with their names.
inline std::vector<std::pair<std::string, std::vector<TPage>>> RealisticReports() {
  return {{"invoice", InvoiceReport()},
          {"ledger page 1", {LedgerPage(1)}},
          {"ledger page 2", {LedgerPage(2)}},
          {"type specimen", SpecimenReport()}};
}

// A run in place for the share of a report: whole, and within 1.5 mm of its place.
inline constexpr TPlacementRules WithinOneAndAHalfMm{
    .Edge = 1.5, .FarEdge = 1.5, .WidthShare = 0.015, .Top = 1.5};

}  // namespace velto::test
