// The ledger workload on our side: the runs of ledger.h as engine calls, and as a recording file
// for the command.
#pragma once

#include <string>
#include <vector>

#include "bench/ledger.h"
#include <velto/export_filter.h>
#include <velto/graphics.h>

namespace velto {

// The runs of Pages ledger pages, page after page, LEDGER_RUNS_PER_PAGE a page.
std::vector<ledger_run> LedgerRuns(int Pages);

// Font I of the ledger (an index into LEDGER_FONT_TABLE); alive for the whole program.
const TFont& LedgerFont(int I);

// 0xRRGGBB as a TColor (0x00BBGGRR).
TColor LedgerColor(unsigned Rgb);

// One job of Filter in the engine's call order: Start, each page's runs, SetLastPage before the
// last EndPage, Finish.
void PlayLedger(TExportFilter& Filter, const std::vector<ledger_run>& Runs);

// Writes Pages ledger pages as a recording in the document form (named fonts, one run object per
// run) to FileName. Multilingual: one run in ten (the description of every other line) in Greek,
// Cyrillic or Chinese instead. Drawn: every page also draws a logo (named once in the header), a
// band with a border and five rules, before its runs; LogoOnly: the logo alone.
void WriteLedgerRecording(const std::string& FileName, int Pages, bool Multilingual = false,
                          bool Drawn = false, bool LogoOnly = false);

// Writes Pages ledger pages as a recording in the stream form (the paper and the fonts on the first
// line, then one page a line) to FileName, or to standard output for "-".
void WriteLedgerStream(const std::string& FileName, int Pages);

// Writes the runs as tab-separated lines (page, line, column, font, align, x, y, background, text)
// for the peers that read the workload instead of including ledger.h.
void WriteLedgerTable(const std::string& FileName, int Pages);

}  // namespace velto
