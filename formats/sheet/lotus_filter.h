// What the Lotus 123 (WK1) and Quattro (WQ1) writers share: one worksheet per job, one row per
// report line over the whole job, one cell per run: a left-aligned label, or with the option
// Numbers a number cell for a run that reads as a number or a date, its format byte the nearest
// to how the report wrote it. Fonts, alignment and colours do not reach the sheet.
//
// The file is written front to back while the job runs: BOF at the start, the cell records of
// each line as it is replayed, EOF at the end. With Columns = position the cells come once the
// columns are found (at the latest when the job ends), and the column widths (COLW1) just before
// the first of them. A row or column past the format's limits stops the export with ERangeError:
// the format cannot hold such a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/velto_filter.h"
#include "formats/sheet/sheet_cells.h"
#include "formats/sheet/sheet_records.h"
#include <velto/sheet_options.h>

namespace velto {

// What differs between the formats of the Lotus family (WK1, WQ1): a table, so that each format's
// writer is its descriptor and one of these.
struct TLotusVariant {
  const TSheetLimits& Limits;
  std::size_t MaxTextLength;  // bytes of a label's text
  std::string (*BOFRecord)();
  void (*AppendLabelRecord)(std::string& Out, std::int32_t Col, std::int32_t Row, std::string_view Text);
};

class TLotusFilter : public TVeltoFilter {
 public:
  TLotusFilter(std::string FileName, const TFormatDescriptor& Descriptor, const TLotusVariant& Variant_)
      : TVeltoFilter(std::move(FileName), Descriptor), Variant(Variant_) {}

 protected:
  // Hands the line to the job's cells and writes the records of the cells they give back.
  void ProcessBand(TReportBand& Band) override;
  // Counts the page's drawings, which the format has no place for.
  void StartPage() override;
  // Creates the job file, reads the options and writes the BOF record.
  void StartJob() override;
  // Writes the cells still held, the EOF record, and closes the file.
  void FinishJob() override;

 private:
  // Appends the record of one cell to Record, after the column widths when they are due.
  void WriteCell(const TSheetCell& Cell);
  // Runs Step, then writes Record: the records before a cell that cannot be written still go out
  // before the error.
  template <class F>
  void WriteRecords(F Step);

  const TLotusVariant& Variant;
  std::unique_ptr<TSheetCells> SheetCells;
  bool WidthsDue = false;           // Columns = position, and the widths not yet written
  std::int32_t CharWidth = 0;       // µm, with Columns = position
  std::string Record;               // the records of the line being built, reused
  std::string Cell;                 // a cleaned cell text, reused
  std::int64_t LostCharacters = 0;  // beyond Windows-1252, written as "?"
  std::int64_t CutTexts = 0;        // longer than a cell holds, cut there
  TLeftOut LeftOut;                 // the drawings and links, left out
};

}  // namespace velto
