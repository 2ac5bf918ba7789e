/*
 * Turns each text run into a BIFF4 cell record and collects the records until the job ends.
 * StartJob empties the tables and counters, and ProcessBand writes labels directly or passes the
 * line to SheetCells, which calls WriteCell back. Either way, making a record registers the font,
 * number format and XF it refers to, so the tables grow with the cells. FinishJob flushes held
 * cells, writes tables and then cells, and gives the warnings.
 */
#include "formats/sheet/xls_filter.h"

#include <algorithm>

#include "formats/sheet/xls_records.h"

namespace velto {

void TXLSFilter::StartJob() {
  TVeltoFilter::StartJob();
  Cells.Clear();
  FontTbl = std::make_unique<TKeyTable>();
  FormatTbl = std::make_unique<TKeyTable>();
  XFTbl = std::make_unique<TKeyTable>();
  LostFontTbl = std::make_unique<TKeyTable>();
  LostFonts = 0;
  LostCharacters = 0;
  LeftOut = {};
  CutTexts = 0;
  // These remember numbers of the previous job's format table, so they must be forgotten together
  // with it.
  LookFormats.clear();
  DateFormatNumber = -1;
  const TXLSFilterOptions& options = OptionsAs<TXLSFilterOptions>();
  Columns = options.Columns;
  DigitWidth = Columns == TColumnPlacement::Position ? SheetDigitWidth(*this) : 0;
  // With the options off every run is a label in the order of its line, written straight from the
  // line: the cells' placement would give the same cells at a tenth more of the writer's time.
  SheetCells.reset();
  if (options.Numbers != TNumberStyle::None || options.Columns != TColumnPlacement::Order)
    SheetCells = std::make_unique<TSheetCells>(options.Numbers, options.Columns,
                                               [this](const TSheetCell& Cell) { WriteCell(Cell); });
  // Arial 10 plain, then with bold, italic, underline and strike-out added one after the other:
  // font numbers 0, 1, 2, 3 and 5.
  TFont font;
  font.Name = "Arial";
  font.Size = 10;
  FontIndex(font);
  for (TFontStyle style :
       {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}) {
    font.Style.Include(style);
    FontIndex(font);
  }
  // Being first in the new table, "General" gets number 0, which the label cells pass as a literal
  // and FormatIndex falls back on.
  FormatIndex("General");
}

std::int32_t TXLSFilter::FontIndex(const TFont& Font) {
  std::string key = XLSFontKey(Font);
  std::int32_t p = FontTbl->Find(key);
  if (p < 0) {
    if (static_cast<std::int32_t>(FontTbl->Count()) >= XLSFontPositions) {
      // Add gives a position from 0, so position + 1 is the count of distinct lost fonts; a font
      // already lost is not counted again.
      if (LostFontTbl->Find(key) < 0) LostFonts = LostFontTbl->Add(key) + 1;
      return 0;
    }
    p = FontTbl->Add(key);
    // Counted only at registration, so a font name's lost characters count once per job, however
    // many cells use it.
    LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(Font.Name));
  }
  // Table positions 0 to 3 keep their number and later ones move up by one: position 4 is font 5,
  // position 254 is font 255.
  return p <= 3 ? p : p + 1;  // number 4 does not exist
}

std::int32_t TXLSFilter::FormatIndex(std::string_view Format) {
  const std::int32_t p = FormatTbl->Find(Format);
  if (p >= 0) return p;
  if (static_cast<std::int32_t>(FormatTbl->Count()) >= XLSFormatPositions) return 0;
  return FormatTbl->Add(Format);
}

std::int32_t TXLSFilter::XFIndex(const TReportItem& Item) {
  return XFIndex(*Item.Font, Item.Alignment, FormatIndex("General"));
}

std::int32_t TXLSFilter::XFIndex(const TFont& Font, TAlignment Alignment, std::int32_t Format) {
  // The fixed XF records are written ahead of the table's, so a table position is shifted by
  // XLSFirstTableXF to give the number a cell refers to.
  return XFTbl->IndexOf(XLSXFKey(FontIndex(Font), Format, Alignment)) + XLSFirstTableXF;
}

void TXLSFilter::StartPage() {
  TVeltoFilter::StartPage();
  // PageXFIndex first matches by font address alone, so an address that later held another font
  // would give the wrong XF; the entries are dropped with each page.
  PageXFs.clear();
  LeftOut.AddAll(PageDrawings());
}

std::int32_t TXLSFilter::PageXFIndex(const TFont& Font, TAlignment Alignment, std::int32_t Format) {
  // The font's address finds it first; a font met at another address (a copy held for placing the
  // cells by position) is compared by value.
  for (const TPageXF& f : PageXFs)
    if (f.Address == &Font && f.Format == Format && f.Alignment == Alignment) return f.XF;
  for (TPageXF& f : PageXFs)
    if (f.Format == Format && f.Alignment == Alignment && f.Font == Font) {
      // Remembering the new address lets the next cell with this font object match in the first
      // loop, without comparing fonts.
      f.Address = &Font;
      return f.XF;
    }
  // Forgetting costs only time: the XF numbers stay in XFTbl, and the same key finds the same
  // number again.
  if (PageXFs.size() >= PageXFLimit) PageXFs.clear();
  return PageXFs.emplace_back(TPageXF{&Font, Font, Alignment, Format, XFIndex(Font, Alignment, Format)}).XF;
}

std::int32_t TXLSFilter::NumberFormatIndex(const TCellValue& Value) {
  if (Value.Kind == TCellKind::Date) {
    if (DateFormatNumber < 0) DateFormatNumber = FormatIndex(DateFormat);
    return DateFormatNumber;
  }
  // Comparing looks first saves building the format string for each number cell; a fallback to 0
  // is remembered too.
  for (const TLookFormat& f : LookFormats)
    if (f.Look == Value.Look) return f.Format;
  return LookFormats.emplace_back(TLookFormat{Value.Look, FormatIndex(NumberFormatOf(Value.Look))}).Format;
}

void TXLSFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  LeftOut.AddAll(Band);  // its links
  if (SheetCells) {
    SheetCells->AddLine(Band, BandCount);
    return;
  }
  // Counts text runs only, so a skipped item leaves no empty column between two cells.
  std::int32_t col = 0;
  for (const TReportItem* item : Band) {
    if (item->ItemType != riText) continue;
    CheckCell(XLSLimits, FileName, BandCount, col);
    if (!item->Unicode.empty()) LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(item->Unicode));
    const std::string_view text = CellTextView(item->Text, XLSMaxTextLength, Cell, CutTexts);
    AppendXLSLabelRecord(Cells.Room(12 + text.size()), BandCount, col,
                         PageXFIndex(*item->Font, item->Alignment, 0), text);
    ++col;
  }
}

// The parameter is called C because the member Cell, the reused text buffer, is needed here.
void TXLSFilter::WriteCell(const TSheetCell& C) {
  CheckCell(XLSLimits, FileName, C.Row, C.Col);
  if (!C.Unicode.empty()) LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(C.Unicode));
  if (C.Value.Kind == TCellKind::Text) {
    const std::string_view text = CellTextView(C.Text, XLSMaxTextLength, Cell, CutTexts);
    AppendXLSLabelRecord(Cells.Room(12 + text.size()), C.Row, C.Col, PageXFIndex(C.Font, C.Alignment, 0),
                         text);
    return;
  }
  const std::int32_t xf = PageXFIndex(C.Font, C.Alignment, NumberFormatIndex(C.Value));
  AppendXLSNumberCell(Cells.Room(18), C.Row, C.Col, xf, C.Value.Value);
}

void TXLSFilter::WriteFormatTbl() {
  // "General" alone keeps the record the writer has always written; a table with number formats
  // is written all in BIFF4's own record, the only one that LibreOffice counts in a BIFF4 sheet.
  if (FormatTbl->Count() == 1) {
    Write(XLSFormatRecord((*FormatTbl)[0]));
    return;
  }
  for (std::size_t p = 0; p < FormatTbl->Count(); ++p)
    Write(XLSFormat4Record(static_cast<std::int32_t>(p), (*FormatTbl)[p]));
}

void TXLSFilter::WriteColInfoTbl() {
  // With Position, StartJob has created SheetCells, so the pointer is set below. FinishJob must
  // call this after SheetCells->Finish, which settles the columns, and before the reset.
  if (Columns != TColumnPlacement::Position) return;
  const std::vector<std::int32_t>& widths = SheetCells->ColumnWidths();
  const auto n = std::min<std::size_t>(widths.size(), static_cast<std::size_t>(XLSLimits.LastColumn) + 1);
  for (std::size_t c = 0; c < n; ++c) {
    const auto col = static_cast<std::int32_t>(c);
    Write(XLSColInfoRecord(col, col, XLSColumnWidth(widths[c], DigitWidth), XLSDefaultCellXF));
  }
}

void TXLSFilter::WriteFontTbl() {
  // The order must stay that of the table, since a font's number follows from its place; nothing
  // is written for number 4, so the fifth record is font 5.
  for (const std::string& key : *FontTbl) Write(XLSFontRecord(key));
}

void TXLSFilter::WriteXFTbl() {
  for (std::string_view record : XLSFixedXFRecords()) Write(record);
  for (const std::string& key : *XFTbl) Write(XLSXFRecord(key));
  for (std::string_view record : XLSStyleRecords()) Write(record);
}

void TXLSFilter::FinishJob() {
  // Must come first: held cells reach WriteCell only now and may still register fonts, formats and
  // XFs, which tables already written would lack.
  if (SheetCells) SheetCells->Finish();
  Write(XLSBOFRecord());
  Write(XLSCodePageRecord());
  WriteFormatTbl();
  WriteFontTbl();
  WriteXFTbl();
  WriteColInfoTbl();
  for (const std::string& piece : Cells) Write(piece);
  Write(XLSEOFRecord());
  Cells.Clear();
  FontTbl.reset();
  FormatTbl.reset();
  XFTbl.reset();
  LostFontTbl.reset();
  SheetCells.reset();
  PageXFs.clear();
  // The counters live outside the tables freed above, so the warnings can still use them.
  if (LostFonts > 0) Warn(FontWarning());
  if (LostCharacters > 0) Warn(LostCharactersWarning(XLSLimits.FormatName, LostCharacters));
  if (CutTexts > 0) Warn(CutTextsWarning(XLSLimits.FormatName, CutTexts, XLSMaxTextLength));
  if (!LeftOut.Empty()) Warn(LeftOut.Warning(XLSLimits.FormatName, SheetHoldsCellsOnly));
  TVeltoFilter::FinishJob();
}

// LostFonts keeps its value until the next StartJob, so this also answers after the job. The verb
// stays "are" for one font, as its subject is the runs.
std::string TXLSFilter::FontWarning() const {
  if (LostFonts == 0) return {};
  return "the sheet holds " + std::to_string(XLSFontPositions) +
         " fonts, the most an Excel 4 sheet can number: the runs in " + std::to_string(LostFonts) +
         (LostFonts == 1 ? " more font are" : " more fonts are") + " shown in Arial 10";
}

}  // namespace velto
