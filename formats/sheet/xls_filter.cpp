#include "formats/sheet/xls_filter.h"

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
  FormatIndex("General");
}

std::int32_t TXLSFilter::FontIndex(const TFont& Font) {
  std::string key = XLSFontKey(Font);
  std::int32_t p = FontTbl->Find(key);
  if (p < 0) {
    if (static_cast<std::int32_t>(FontTbl->Count()) >= XLSFontPositions) {
      if (LostFontTbl->Find(key) < 0) LostFonts = LostFontTbl->Add(key) + 1;
      return 0;
    }
    p = FontTbl->Add(key);
    LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(Font.Name));
  }
  return p <= 3 ? p : p + 1;  // number 4 does not exist
}

std::int32_t TXLSFilter::FormatIndex(std::string_view Format) { return FormatTbl->IndexOf(Format); }

std::int32_t TXLSFilter::XFIndex(const TReportItem& Item) {
  return XFTbl->IndexOf(XLSXFKey(FontIndex(*Item.Font), FormatIndex("General"), Item.Alignment)) +
         XLSFirstTableXF;
}

void TXLSFilter::StartPage() {
  TVeltoFilter::StartPage();
  PageXFs.clear();
}

std::int32_t TXLSFilter::PageXFIndex(const TReportItem& Item) {
  for (const TPageXF& f : PageXFs)
    if (f.Font == Item.Font && f.Alignment == Item.Alignment) return f.XF;
  return PageXFs.emplace_back(TPageXF{Item.Font, Item.Alignment, XFIndex(Item)}).XF;
}

void TXLSFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  std::int32_t col = 0;
  for (const TReportItem* item : Band) {
    if (item->ItemType != riText) continue;
    CheckCell(XLSLimits, FileName, BandCount, col);
    if (!item->Unicode.empty()) LostCharacters += static_cast<std::int64_t>(CountBeyondCp1252(item->Unicode));
    const std::string_view text = CellTextView(item->Text, XLSMaxTextLength, Cell);
    AppendXLSLabelRecord(Cells.Room(12 + text.size()), BandCount, col, PageXFIndex(*item), text);
    ++col;
  }
}

void TXLSFilter::WriteFormatTbl() {
  for (const std::string& format : *FormatTbl) Write(XLSFormatRecord(format));
}

void TXLSFilter::WriteFontTbl() {
  for (const std::string& key : *FontTbl) Write(XLSFontRecord(key));
}

void TXLSFilter::WriteXFTbl() {
  for (std::string_view record : XLSFixedXFRecords()) Write(record);
  for (const std::string& key : *XFTbl) Write(XLSXFRecord(key));
  for (std::string_view record : XLSStyleRecords()) Write(record);
}

void TXLSFilter::FinishJob() {
  Write(XLSBOFRecord());
  Write(XLSCodePageRecord());
  WriteFormatTbl();
  WriteFontTbl();
  WriteXFTbl();
  for (const std::string& piece : Cells) Write(piece);
  Write(XLSEOFRecord());
  Cells.Clear();
  FontTbl.reset();
  FormatTbl.reset();
  XFTbl.reset();
  LostFontTbl.reset();
  if (LostFonts > 0) Warn(FontWarning());
  if (LostCharacters > 0) Warn(LostCharactersWarning(XLSLimits.FormatName, LostCharacters));
  TVeltoFilter::FinishJob();
}

std::string TXLSFilter::FontWarning() const {
  if (LostFonts == 0) return {};
  return "the sheet holds " + std::to_string(XLSFontPositions) +
         " fonts, the most an Excel 4 sheet can number: the runs in " + std::to_string(LostFonts) +
         (LostFonts == 1 ? " more font are" : " more fonts are") + " shown in Arial 10";
}

}  // namespace velto
