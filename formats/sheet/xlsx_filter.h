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
//
// The drawings meet the cells: the sheet's rows are the report's lines, so a page's drawings are
// placed by the lines they stand between.
// - A picture is anchored at the row of the last line whose top is at or above its own (the
//   page's first line when it stands above them all), that far below the row's top, and at its
//   column (with Columns = position: the last column whose texts start at or left of it, that far
//   into it; with Order: column A, as far from its left edge as from the page's), its size that of
//   its box at 96 pixels an inch. Its bytes go into the workbook as they are, each distinct picture
//   once, its description as its alternative text.
// - A horizontal rule in the gap between two lines is the bottom border of the cells of the line
//   above it (above the page's first line: their top border), a vertical rule that no text of the
//   lines beside it crosses the right border of the cell left of it on each line (the left border
//   of the first cell, when it stands left of them all); the border in the rule's colour, dashed
//   when it is, thin, medium or thick by its width. The cells of a line a rule spans are, with
//   Columns = position, the columns whose texts' middle it spans (empty ones too), with Order the
//   cells whose texts' middle it spans.
// - A box that covers the middle of cells is their background (its fill; a run's own background
//   stays) and their outer borders (its border).
// - A text run's link is the cell's hyperlink: a web address as it is, a page link to the first
//   cell of that page's first row.
// What finds no cells (a sloping line, a rule across a text, a box over no cell's middle), and a
// link the workbook cannot hold (past its length or number of links), is left out, counted in one
// warning a job.
#pragma once

#include <memory>
#include <string>

#include "core/velto_filter.h"
#include "formats/sheet/sheet_records.h"
#include <velto/format_descriptor.h>
#include <velto/xlsx_options.h>

struct lxw_format;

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
      .ModuleOptions = []() -> TVeltoFilterOptions& { return XLSXFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TXLSXFilterOptions>};

  explicit TXLSXFilter(std::string FileName);
  ~TXLSXFilter() override;

 protected:
  // Hands the text runs of the line to the job's cells, which come back to WriteCell.
  void ProcessBand(TReportBand& Band) override;
  // Notes where the page's rows begin.
  void StartPage() override;
  // Places the page's drawings over its cells, then hands its lines to the cells.
  void FinishPage() override;
  // Creates the job file and starts the workbook with its one worksheet.
  void StartJob() override;
  // Sets the column widths, writes the workbook, frees its formats and closes the file.
  void FinishJob() override;

 private:
  struct TBook;  // the workbook under way: libxlsxwriter's objects and the cell formats made so far
  struct TDrawnPage;
  struct TLook;

  // Writes one cell with the cell format of its font, alignment, background and number format.
  void WriteCell(const TSheetCell& Cell);
  // The columns' widths from the runs' measured texts (with Columns = position).
  void WriteColumnWidths();
  // Places the page's drawings: pictures at once, borders and fills as the looks of the cells.
  void PlaceDrawings(const TDrawnPage& Page);
  void PlacePicture(const TDrawnPage& Page, const TReportDrawing& Picture);
  bool PlaceRule(const TDrawnPage& Page, const TReportDrawing& Line);
  bool PlaceBox(const TDrawnPage& Page, const TReportDrawing& Box);
  // Writes the text cell of a linked run as a hyperlink (a link the workbook cannot hold as a
  // plain text cell, counted); returns the library's error.
  int WriteLink(std::int32_t Row, std::int32_t Col, const TLink& Link, const char* Text, lxw_format* Format);
  // Writes the cells that have a look but no text, before row Row, column Col.
  void WriteLooksBefore(std::int32_t Row, std::int32_t Col);
  // The cell format of a look alone, for a cell without text.
  void WriteBlank(std::int32_t Row, std::int32_t Col, const TLook& Look);
  // Raises the exception of a failed library call: Error's message, naming the job file.
  // Cause, when given, is the system's reason the library told.
  [[noreturn]] void RaiseBookError(int Error, const std::string& Cause = {}) const;
  // Copies the workbook written to Spool into the job file.
  void CopySpool();

  std::unique_ptr<TBook> Book;
};

}  // namespace velto
