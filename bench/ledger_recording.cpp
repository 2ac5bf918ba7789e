// Writes the ledger workload for the command and the peers:
//   ledger_recording recording PAGES FILE.json   the recording velto-export reads
//   ledger_recording multilingual PAGES FILE.json  the same, one run in ten in Greek, Cyrillic or Chinese
//   ledger_recording drawn PAGES FILE.json       the same, each page with a logo, a band and rules
//   ledger_recording logo PAGES FILE.json        the same, each page with the logo alone
//   ledger_recording stream PAGES FILE.jsonl    the same as a stream, one page a line; - for standard output
//   ledger_recording table PAGES FILE.tsv        the runs as tab-separated lines
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/ledger_workload.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ledger_recording recording|multilingual|drawn|logo|stream|table PAGES FILE\n");
    return 2;
  }
  const std::string what = argv[1];
  const int pages = std::atoi(argv[2]);
  try {
    if (what == "recording")
      velto::WriteLedgerRecording(argv[3], pages);
    else if (what == "multilingual")
      velto::WriteLedgerRecording(argv[3], pages, true);
    else if (what == "drawn")
      velto::WriteLedgerRecording(argv[3], pages, false, true);
    else if (what == "logo")
      velto::WriteLedgerRecording(argv[3], pages, false, true, true);
    else if (what == "stream")
      velto::WriteLedgerStream(argv[3], pages);
    else if (what == "table")
      velto::WriteLedgerTable(argv[3], pages);
    else {
      std::fprintf(stderr, "ledger_recording: unknown kind %s\n", argv[1]);
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ledger_recording: %s\n", e.what());
    return 1;
  }
  return 0;
}
