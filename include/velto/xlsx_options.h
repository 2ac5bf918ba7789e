// Options of the Excel workbook writer: which texts become numbers and dates, and how runs are
// placed in columns.
#pragma once

#include <string>

#include <velto/sheet_options.h>

namespace velto {

class TXLSXFilterOptions : public TSheetOptions {
 public:
  // Numbers and dates written as number and date cells (TNumberStyle::Point) and runs placed in
  // columns by position (TColumnPlacement::Position); Numbers None and Columns Order give one text
  // cell per run in line order, as the worksheet formats write by default.
  TXLSXFilterOptions();

  // The workbook's creation day as yyyymmdd (its time 00:00 UTC); empty for the time of writing.
  // Set it to make whole files comparable between runs.
  std::string CreationDate;
};

// The options programs set by name: the worksheets' own, then xlsx.creationdate.
inline constexpr TOptionField XLSXOptionFields[] = {
    SheetOptionFields<TXLSXFilterOptions>[0],
    SheetOptionFields<TXLSXFilterOptions>[1],
    {"creationdate", TOptionKind::okDay, &OptionFieldOf<TXLSXFilterOptions, &TXLSXFilterOptions::CreationDate>},
};

// The options every job of the Excel workbook writer reads.
TXLSXFilterOptions& XLSXFilterOptions();

}  // namespace velto
