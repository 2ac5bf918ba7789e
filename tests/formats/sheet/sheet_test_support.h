// Helpers of the worksheet tests: reading a file back record by record, and building jobs of many
// lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace velto::test {

// One record of a worksheet file: its opcode and body.
struct TSheetRecord {
  std::uint16_t Opcode = 0;
  std::string Body;
};

inline std::uint16_t WordAt(std::string_view S, std::size_t Offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(S[Offset]) |
                                    static_cast<unsigned char>(S[Offset + 1]) << 8);
}

// Splits a file into its records; a record that runs past the end fails the test.
inline std::vector<TSheetRecord> SplitRecords(std::string_view File) {
  std::vector<TSheetRecord> records;
  std::size_t at = 0;
  while (at < File.size()) {
    if (File.size() - at < 4) {
      ADD_FAILURE() << "a record head is cut at offset " << at;
      break;
    }
    std::uint16_t length = WordAt(File, at + 2);
    if (File.size() - at - 4 < length) {
      ADD_FAILURE() << "the record at offset " << at << " runs past the end";
      break;
    }
    records.push_back({WordAt(File, at), std::string(File.substr(at + 4, length))});
    at += 4 + length;
  }
  return records;
}

inline std::vector<TSheetRecord> RecordsWith(const std::vector<TSheetRecord>& Records, std::uint16_t Opcode) {
  std::vector<TSheetRecord> found;
  for (const TSheetRecord& r : Records)
    if (r.Opcode == Opcode) found.push_back(r);
  return found;
}

// A run of Text anchored at X, Y (tenths of a millimetre), in Arial 10.
inline TRun TextRun(std::string Text, double X = 100, double Y = 100, TAlignment Alignment = taLeftJustify) {
  TRun run;
  run.Text = std::move(Text);
  run.X = X;
  run.Y = Y;
  run.Alignment = Alignment;
  return run;
}

// Lines lines of RunsPerLine runs each, LinesPerPage lines a page; the run at line l, column c has
// the text "l:c".
inline std::vector<TPage> GridJob(int Lines, int RunsPerLine, int LinesPerPage = 60) {
  std::vector<TPage> pages;
  for (int l = 0; l < Lines; ++l) {
    if (l % LinesPerPage == 0) pages.emplace_back();
    for (int c = 0; c < RunsPerLine; ++c) {
      TRun run;
      run.X = 100 + c * 7.0;
      run.Y = 100 + (l % LinesPerPage) * 45.0;
      run.Text = std::to_string(l) + ":" + std::to_string(c);
      pages.back().push_back(run);
    }
  }
  return pages;
}

}  // namespace velto::test
