// The Excel workbook writer: one XLSX workbook of one worksheet per job, one row per report line
// over the whole job, one cell per run: a text (any character: the workbook holds Unicode), or with
// the Numbers option a number or a date shown as the report showed it; each cell in the run's
// font (name, size, bold, italic, underline, strike-out, colour), alignment and background.
//
// Every part of the workbook is XML, which has no place for U+FFFE, U+FFFF or the controls below
// U+0020 but tab, line feed and carriage return: a text's controls go as the format's _xHHHH_
// escapes, and U+FFFE, U+FFFF and a font name's controls as "?", counted in one warning a job; so
// are the texts longer than XLSXMaxTextLength, cut there.
//
// The workbook is written with libxlsxwriter in its constant-memory mode: each row goes to a
// temporary file (beside the job file) as soon as the next one starts, so memory stays flat however
// long the job; the rows come in order. The library writes the finished workbook at FinishJob into
// the file the base filter created, which it then renames into place: a failed job
// leaves no file and an existing one untouched. A row past 1,048,575 or a column past 16,383
// stops the export with ERangeError; every failure of the library is an EFCreateError or
// EWriteError naming the job file.
#pragma once

#include <memory>
#include <string>

#include "core/velto_filter.h"
#include "formats/sheet/sheet_records.h"
#include <velto/format_descriptor.h>
#include <velto/xlsx_options.h>

namespace velto {

struct TSheetCell;

inline constexpr TSheetLimits XLSXLimits{"Excel Workbook", "XLSX", 1048575, 16383};
// The most characters a cell's text holds; a longer text is cut there, with a warning.
inline constexpr std::size_t XLSXMaxTextLength = 32767;

class TXLSXFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "xlsx",
      .FilterName = "Excel Workbook",
      .Description = "Excel Workbook",
      .Extension = "XLSX",
      .Options = XLSXOptionFields,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return XLSXFilterOptions(); }};

  explicit TXLSXFilter(std::string FileName);
  ~TXLSXFilter() override;

 protected:
  // Hands the text runs of the line to the job's cells, which come back to WriteCell.
  void ProcessBand(TReportBand& Band) override;
  // Creates the job file and starts the workbook with its one worksheet.
  void StartJob() override;
  // Sets the column widths, writes the workbook, frees its formats and closes the file.
  void FinishJob() override;

 private:
  struct TBook;  // the workbook under way: libxlsxwriter's objects and the cell formats made so far

  // Writes one cell with the cell format of its font, alignment, background and number format.
  void WriteCell(const TSheetCell& Cell);
  // The columns' widths from the runs' measured texts (with Columns = position).
  void WriteColumnWidths();
  // Raises the exception of a failed library call: Error's message, naming the job file.
  // Cause, when given, is the system's reason the library told.
  [[noreturn]] void RaiseBookError(int Error, const std::string& Cause = {}) const;
  // Copies the workbook written to Spool into the job file.
  void CopySpool();

  std::unique_ptr<TBook> Book;
};

}  // namespace velto
