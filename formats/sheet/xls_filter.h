// The Excel writer: one BIFF4 worksheet per job, one row per report line over the whole job, one
// cell per run keeping the run's font and horizontal alignment. The options decide whether runs
// that read as numbers or dates become NUMBER (or RK) cells whose number format shows them as the
// report did, and whether runs are placed in columns by their order on the line or by their place
// on the page (then with each column as wide as its widest text).
//
// The font, number-format and cell-format tables stand in front of the cells but are complete only
// at the end of the job, so the cell records wait in memory until FinishJob writes the whole file.
// A row past 16383 or a column past 255 stops the export with ERangeError: the format cannot hold
// such a cell. A font past the 255 the font table can number is shown in the sheet's default font
// (font 0, Arial 10); the job goes on, and FontWarning says how many fonts were lost.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/piece_list.h"
#include "core/velto_filter.h"
#include "formats/sheet/key_table.h"
#include "formats/sheet/sheet_cells.h"
#include "formats/sheet/sheet_records.h"
#include <velto/format_descriptor.h>
#include <velto/xls_options.h>

namespace velto {

class TXLSFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "xls",
      .FilterName = "Excel File",
      .Description = "Excel File",
      .Extension = "XLS",
      .Options = SheetOptionFields<TXLSFilterOptions>,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return XLSFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TXLSFilterOptions>};

  explicit TXLSFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  // The distinct fonts of the last job (or of the job so far) that found no font number and were
  // shown in font 0 instead.
  std::int32_t FontsWithoutNumber() const { return LostFonts; }
  // What to tell the user about them, once for the job; empty when every font found a number.
  std::string FontWarning() const;

 protected:
  // Hands the line to the job's cells, which come back to WriteCell (at once, or with Columns =
  // position once the columns are known).
  void ProcessBand(TReportBand& Band) override;
  void StartPage() override;
  // Creates the job file, reads the options and seeds the tables: five Arial 10 fonts, the format
  // "General".
  void StartJob() override;
  // Writes the whole file, frees the tables and closes the file.
  void FinishJob() override;

  // The font number of Font (0 to 255), registered on first use. Font number 4 is never given; a
  // font that finds no free one-byte number gets font 0.
  std::int32_t FontIndex(const TFont& Font);
  // The format number of Format, registered on first use. A format that finds no free one-byte
  // number (past 256 formats in a job) gets 0, "General": the cell keeps its value.
  std::int32_t FormatIndex(std::string_view Format);
  // The XF number of the item's cell format (font, format "General", alignment), registered on
  // first use.
  std::int32_t XFIndex(const TReportItem& Item);
  // The XF number of the cell format of Font, Alignment and the format number Format.
  std::int32_t XFIndex(const TFont& Font, TAlignment Alignment, std::int32_t Format);
  // A table of "General" alone as FORMAT 0x001E, as the writer has always written it; a table
  // with number formats as FORMAT 0x041E records, "General" included.
  void WriteFormatTbl();
  void WriteFontTbl();
  // The twenty fixed XF records, the table's XF records, then the six STYLE records.
  void WriteXFTbl();
  // One COLINFO record per column found, with Columns = position; none otherwise.
  void WriteColInfoTbl();
  // Appends the record of one cell: LABEL for a text, NUMBER or RK for a number or a date.
  void WriteCell(const TSheetCell& Cell);

  std::unique_ptr<TKeyTable> FontTbl;    // FONT bodies, in order of first use
  std::unique_ptr<TKeyTable> FormatTbl;  // number-format strings
  std::unique_ptr<TKeyTable> XFTbl;      // 12-byte cell XF bodies

 private:
  // XFIndex of a cell of the current page, remembered by its font, alignment and format number:
  // a page uses few, and the lookup saves building the font and XF keys for every cell.
  std::int32_t PageXFIndex(const TFont& Font, TAlignment Alignment, std::int32_t Format);
  // The format number of a number or date cell's format, remembered by its look.
  std::int32_t NumberFormatIndex(const TCellValue& Value);

  struct TPageXF {
    const TFont* Address;  // the font met last with this look: most cells of a page share it
    TFont Font;
    TAlignment Alignment;
    std::int32_t Format;
    std::int32_t XF;
  };
  static constexpr std::size_t PageXFLimit = 64;  // remembered cell formats, then forgotten
  std::vector<TPageXF> PageXFs;                   // the cell formats of the current page met so far
  struct TLookFormat {
    TNumberLook Look;
    std::int32_t Format;
  };
  std::vector<TLookFormat> LookFormats;  // the number formats of the job met so far
  std::int32_t DateFormatNumber = -1;    // the format number of dates, once registered
  std::unique_ptr<TSheetCells> SheetCells;
  TColumnPlacement Columns = TColumnPlacement::Order;
  std::int32_t DigitWidth = 0;             // the default font's "0", µm, with Columns = position
  std::unique_ptr<TKeyTable> LostFontTbl;  // the font keys that found no number in this job
  std::int32_t LostFonts = 0;
  std::int64_t LostCharacters = 0;  // beyond Windows-1252, written as "?"
  std::int64_t CutTexts = 0;        // longer than a cell holds, cut there
  TLeftOut LeftOut;                 // the drawings and links, which the format has no place for
  TPieceList Cells;                 // the cell records of the job so far
  std::string Cell;                 // a cleaned cell text, reused
};

}  // namespace velto
