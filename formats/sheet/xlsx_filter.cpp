#include "formats/sheet/xlsx_filter.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "formats/sheet/cell_value.h"
#include "formats/sheet/sheet_cells.h"
#include "formats/sheet/xlsx_library.h"
#include "platform/classlib/file_descriptor.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/units.h"
#include <velto/exceptions.h>

namespace velto {

namespace {

// libxlsxwriter's colours are 0xRRGGBB, with 0 meaning "none": black has a value of its own.
lxw_color_t BookColor(TColor Color) {
  const TColor c = ColorToRGB(Color);
  const lxw_color_t rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

// The first bytes of the UTF-8 Text that hold at most Count characters.
std::string_view FirstCharacters(std::string_view Text, std::size_t Count) {
  if (Text.size() <= Count) return Text;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (characters++ == Count) return Text.substr(0, i);
  }
  return Text;
}

// A field of a cell format is at most LXW_FORMAT_FIELD_LEN - 1 bytes: a longer UTF-8 text is cut
// before the character that would not fit whole.
std::string FormatField(std::string_view Text) {
  constexpr std::size_t room = LXW_FORMAT_FIELD_LEN - 1;
  if (Text.size() <= room) return std::string(Text);
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
  return std::string(Text.substr(0, end));
}

// Characters XML 1.0 has no place for, in UTF-8 Text, are written as "?" and counted in Unheld:
// U+FFFE and U+FFFF, and with Controls every control below U+0020 but tab, line feed and carriage
// return (a cell text's go as the format's _xHHHH_ escapes, which the library writes; an attribute
// such as a font name has no escape), and every byte that is not UTF-8 (a host's font name is taken
// as it comes). Returns Text when it holds none, else Out holding the text so written.
std::string_view XMLCharacters(std::string_view Text, bool Controls, std::string& Out, std::int64_t& Unheld) {
  auto held = [&](std::size_t& i) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      ++i;
      return !Controls || c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    }
    char32_t cp;
    const std::size_t n = DecodeUtf8(Text, i, cp);
    i += n == 0 ? 1 : n;
    return n != 0 && cp != 0xFFFE && cp != 0xFFFF;
  };
  // Most texts hold no control and no byte EF, with which U+FFFE and U+FFFF begin.
  if (!Controls && std::memchr(Text.data(), 0xEF, Text.size()) == nullptr) return Text;
  std::size_t clean = 0;  // the bytes before the first character not held
  for (std::size_t i = 0; i < Text.size(); clean = i)
    if (!held(i)) break;
  if (clean == Text.size()) return Text;
  Out.assign(Text.substr(0, clean));
  for (std::size_t i = clean; i < Text.size();) {
    const std::size_t from = i;
    if (held(i)) {
      Out.append(Text.substr(from, i - from));
    } else {
      Out += '?';
      ++Unheld;
    }
  }
  return Out;
}

void AppendBytes(std::string& Key, const void* Value, std::size_t Size) {
  Key.append(static_cast<const char*>(Value), Size);
}

}  // namespace

struct TXLSXFilter::TBook {
  lxw_workbook* Workbook = nullptr;
  lxw_worksheet* Sheet = nullptr;
  std::string TempDir;  // where libxlsxwriter keeps the rows until the workbook is written
  TFileDescriptor Spool;  // the workbook of a job file that is a pipe, until it is copied there
  // The cell formats made so far, by their font, alignment, background and number format: each
  // made once, as the workbook lists every format it was given.
  std::unordered_map<std::string, lxw_format*> Formats;
  std::unique_ptr<TSheetCells> Cells;
  TColumnPlacement Columns = TColumnPlacement::Order;
  // Each font name as the workbook's XML holds it, made once, so that its characters count once.
  std::unordered_map<std::string, std::string> FontNames;
  std::string Key, Text, Scratch, Held, Escaped;  // reused for every cell
  std::int64_t Unheld = 0;                        // characters XML cannot hold, written as "?"
  std::int64_t CutTexts = 0;                      // texts longer than a cell holds

  ~TBook() {
    if (!Workbook) return;
    // A job that failed: nothing is written. Freeing an unclosed workbook leaves its sheet's
    // temporary file of rows open, so that a process that runs many failing jobs would run out of
    // file descriptors: it is closed here.
    if (Sheet && Sheet->optimize_tmpfile) {
      std::fclose(Sheet->optimize_tmpfile);
      Sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(Workbook);
  }
};

TXLSXFilter::TXLSXFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

TXLSXFilter::~TXLSXFilter() = default;

namespace {
// A reader decodes "_xHHHH_" in a cell's text as the character U+HHHH, and the library writes a
// text's underscores as they are: such a sequence written by the report would read back as
// another character. Its underscore is written as "_x005F_", which reads back as "_". The library
// writes a control character (but tab and line feed) as its own "_xHHHH_", whose underscore ends
// a "_xHHHH" just before it as well. Returns Text, or Out holding the text so written.
std::string_view KeepEscapeLookAlikes(std::string_view Text, std::string& Out) {
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
  auto endsEscape = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '_' || (u >= 0x01 && u <= 0x1F && c != '\t' && c != '\n');
  };
  auto escapeAt = [&](std::size_t i) {
    return i + 7 <= Text.size() && Text[i] == '_' && (Text[i + 1] == 'x' || Text[i + 1] == 'X') &&
           isHex(Text[i + 2]) && isHex(Text[i + 3]) && isHex(Text[i + 4]) && isHex(Text[i + 5]) &&
           endsEscape(Text[i + 6]);
  };
  std::size_t at = Text.find('_');
  while (at != std::string_view::npos && !escapeAt(at)) at = Text.find('_', at + 1);
  if (at == std::string_view::npos) return Text;
  std::string out(Text.substr(0, at));
  for (std::size_t i = at; i < Text.size(); ++i) {
    if (escapeAt(i)) out += "_x005F";
    out += Text[i];
  }
  Out = std::move(out);
  return Out;
}
}  // namespace

void TXLSXFilter::RaiseBookError(int Error, const std::string& Cause) const {
  const std::string reason = Cause.empty() ? lxw_strerror(static_cast<lxw_error>(Error)) : Cause;
  if (Error == LXW_ERROR_CREATING_XLSX_FILE || Error == LXW_ERROR_CREATING_TMPFILE)
    throw EFCreateError("Cannot create file \"" + FileName + "\": " + reason);
  throw EWriteError("Cannot write to file \"" + FileName + "\": " + reason);
}

void TXLSXFilter::StartJob() {
  TVeltoFilter::StartJob();
  Book = std::make_unique<TBook>();
  const TXLSXFilterOptions& options = XLSXFilterOptions();
  // libxlsxwriter opens the workbook, and its own temporary files, by name. It is given the file
  // the job created and the folder it is in, both reached through their descriptors, so that
  // nothing put at a name in the folder by someone else is ever followed. The rows wait beside the
  // job file, where the workbook goes anyway, rather than in a system folder that may be kept in
  // memory. A device or a pipe gets the system's.
  lxw_workbook_options book{};
  book.constant_memory = LXW_TRUE;
  Book->TempDir = OutFile->FolderPath();
  if (!Book->TempDir.empty()) book.tmpdir = Book->TempDir.data();
  std::string writing = OutFile->WritingPath();
  if (Book->TempDir.empty() && ::lseek(OutFile->Descriptor(), 0, SEEK_CUR) < 0) {
    // A zip file is written going back to its headers, which a pipe cannot take: the workbook is
    // written whole to a file of no name, and copied at the end.
    Book->Spool = TFileDescriptor(OpenUnnamedFile());
    if (!Book->Spool.IsOpen()) RaiseBookError(LXW_ERROR_CREATING_TMPFILE, std::strerror(errno));
    writing = "/proc/self/fd/" + std::to_string(Book->Spool.Get());
  }
  TBookMessages messages;
  Book->Workbook = workbook_new_opt(writing.c_str(), &book);
  if (Book->Workbook) Book->Sheet = workbook_add_worksheet(Book->Workbook, nullptr);
  const std::string cause = messages.Finish();
  if (!Book->Workbook) RaiseBookError(LXW_ERROR_MEMORY_MALLOC_FAILED);
  if (!Book->Sheet) RaiseBookError(LXW_ERROR_CREATING_TMPFILE, cause);  // its rows' temporary file
  if (!options.CreationDate.empty()) {
    // The day's midnight in UTC: the workbook stores its creation time as UTC.
    std::tm day{};
    day.tm_year = std::stoi(options.CreationDate.substr(0, 4)) - 1900;
    day.tm_mon = std::stoi(options.CreationDate.substr(4, 2)) - 1;
    day.tm_mday = std::stoi(options.CreationDate.substr(6, 2));
    lxw_doc_properties properties{};
    properties.created = timegm(&day);
    workbook_set_properties(Book->Workbook, &properties);
  }
  Book->Columns = options.Columns;
  Book->Cells = std::make_unique<TSheetCells>(options.Numbers, options.Columns,
                                              [this](const TSheetCell& Cell) { WriteCell(Cell); });
}

void TXLSXFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  Book->Cells->AddLine(Band, BandCount);
}

void TXLSXFilter::WriteCell(const TSheetCell& Cell) {
  CheckCell(XLSXLimits, FileName, Cell.Row, Cell.Col);
  TBook& book = *Book;

  // The cell format: font, alignment, background, number format.
  std::string_view numberFormat;
  std::string numberFormatText;
  if (Cell.Value.Kind == TCellKind::Number) {
    numberFormatText = Cp1252ToUtf8(NumberFormatOf(Cell.Value.Look));
    numberFormat = numberFormatText;
  } else if (Cell.Value.Kind == TCellKind::Date) {
    numberFormat = DateFormat;
  }
  const TFont& font = Cell.Font;
  const std::uint8_t style = font.Style.Mask();
  const lxw_color_t color = BookColor(font.Color);
  const TColor background = ColorToRGB(Cell.Background);
  const std::int32_t size = font.Size;
  book.Key.clear();
  AppendBytes(book.Key, &size, sizeof size);
  AppendBytes(book.Key, &style, sizeof style);
  AppendBytes(book.Key, &color, sizeof color);
  AppendBytes(book.Key, &Cell.Alignment, sizeof Cell.Alignment);
  AppendBytes(book.Key, &background, sizeof background);
  book.Key += numberFormat;
  book.Key += '\0';
  book.Key += font.Name;
  lxw_format*& format = book.Formats[book.Key];
  if (!format) {
    format = workbook_add_format(book.Workbook);
    if (!format) RaiseBookError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    const auto [name, added] = book.FontNames.try_emplace(font.Name);
    if (added) name->second = FormatField(XMLCharacters(font.Name, true, book.Scratch, book.Unheld));
    format_set_font_name(format, name->second.c_str());
    format_set_font_size(format, font.Size);
    if (font.Bold()) format_set_bold(format);
    if (font.Italic()) format_set_italic(format);
    if (font.Underline()) format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (font.StrikeOut()) format_set_font_strikeout(format);
    if (color != LXW_COLOR_BLACK) format_set_font_color(format, color);
    // Always set: a number left as "general" would move to the right.
    format_set_align(format, Cell.Alignment == taRightJustify ? LXW_ALIGN_RIGHT
                             : Cell.Alignment == taCenter     ? LXW_ALIGN_CENTER
                                                              : LXW_ALIGN_LEFT);
    if (background != clWhite) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, BookColor(background));
    }
    if (!numberFormat.empty()) format_set_num_format(format, FormatField(numberFormat).c_str());
  }

  const auto row = static_cast<lxw_row_t>(Cell.Row);
  const auto col = static_cast<lxw_col_t>(Cell.Col);
  lxw_error error;
  if (Cell.Value.Kind != TCellKind::Text) {
    error = worksheet_write_number(book.Sheet, row, col, Cell.Value.Value, format);
  } else {
    // The run's own UTF-8 text when it has one, else its Windows-1252 text in UTF-8.
    std::string_view text = Cell.Unicode;
    if (text.empty()) {
      text = Cell.Text;
      if (!IsAscii(text)) text = book.Text = Cp1252ToUtf8(text);
    }
    const std::string_view whole = CellTextView(text, std::string_view::npos, book.Scratch);
    text = FirstCharacters(whole, XLSXMaxTextLength);
    if (text.size() < whole.size()) ++book.CutTexts;
    text = XMLCharacters(text, false, book.Held, book.Unheld);
    text = KeepEscapeLookAlikes(text, book.Escaped);
    // The library takes a C string: a text cut short is copied to end there.
    if (text.data()[text.size()] != '\0') {
      if (text.data() == book.Text.data())
        book.Text.resize(text.size());
      else
        book.Text.assign(text);
      text = book.Text;
    }
    error = worksheet_write_string(book.Sheet, row, col, text.data(), format);
  }
  if (error != LXW_NO_ERROR) RaiseBookError(error);
}

void TXLSXFilter::WriteColumnWidths() {
  if (Book->Columns != TColumnPlacement::Position) return;
  const std::vector<std::int32_t>& widths = Book->Cells->ColumnWidths();
  for (std::size_t c = 0; c < widths.size() && c <= static_cast<std::size_t>(XLSXLimits.LastColumn); ++c) {
    // A column's width counts characters of the sheet's default font, seven pixels each, and five
    // pixels of margin; a pixel more each side keeps the widest text clear of the grid.
    const double pixels = MicronsToPixels(widths[c]) + 2;
    const double width = pixels <= 12 ? 1 : (pixels - 5) / 7;
    const lxw_error error = worksheet_set_column(Book->Sheet, static_cast<lxw_col_t>(c),
                                                 static_cast<lxw_col_t>(c), width, nullptr);
    if (error != LXW_NO_ERROR) RaiseBookError(error);
  }
}

void TXLSXFilter::CopySpool() {
  std::string block(256 * 1024, '\0');
  for (std::int64_t at = 0;;) {
    const std::int64_t n = ReadSome(Book->Spool.Get(), block.data(), block.size(), at);
    if (n < 0) RaiseBookError(LXW_ERROR_READING_TMPFILE, std::strerror(errno));
    if (n == 0) return;
    OutFile->Write(std::string_view(block.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

void TXLSXFilter::FinishJob() {
  Book->Cells->Finish();
  WriteColumnWidths();
  lxw_workbook* workbook = Book->Workbook;
  Book->Workbook = nullptr;  // closing frees it, whatever the outcome
  TBookMessages messages;
  const lxw_error error = workbook_close(workbook);
  const std::string cause = messages.Finish();
  const std::int64_t unheld = Book->Unheld, cut = Book->CutTexts;
  if (error != LXW_NO_ERROR) {
    Book.reset();
    RaiseBookError(error, cause);
  }
  if (Book->Spool.IsOpen()) CopySpool();
  Book.reset();
  if (cut > 0) Warn(CutTextsWarning(XLSXLimits.FormatName, cut, XLSXMaxTextLength));
  if (unheld > 0)
    Warn(std::string(XLSXLimits.FormatName) + ": " + std::to_string(unheld) +
         (unheld == 1 ? " character" : " characters") +
         " that XML cannot hold written as \"?\" (U+FFFE, U+FFFF, or a control character in a font name)");
  TVeltoFilter::FinishJob();
}

}  // namespace velto
