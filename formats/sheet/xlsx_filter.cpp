#include "formats/sheet/xlsx_filter.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The defined name of page Page's first cell, for the links to it.
std::string PageName(std::int32_t Page) { return "Page_" + std::to_string(Page); }

// The height of the sheet's rows, which keep the default of 15 points, in pixels.
constexpr double SheetRowPixels = 20;

// The width in pixels of a column made Microns wide: the measured width, a pixel more each side
// to keep the widest text clear of the grid; never less than the narrowest column the writer sets.
double ColumnPixels(std::int32_t Microns) { return std::max(12.0, MicronsToPixels(Microns) + 2.0); }

// A length on the page (µm) in the sheet's pixels, 96 an inch, as libxlsxwriter counts offsets.
double SheetPixels(std::int64_t Microns) { return static_cast<double>(Microns) * 96 / 25400; }

// The border of a line of the pen's width (µm): thin up to a hair under 0.4 mm (most rules),
// medium up to 0.8 mm, thick beyond; a dashed pen's dashed. A sheet has no thick dashes.
std::uint8_t BorderStyle(std::int32_t Width, TPenStyle Style) {
  const bool dashed = Style == TPenStyle::psDash;
  if (Width < 400) return dashed ? LXW_BORDER_DASHED : LXW_BORDER_THIN;
  if (Width < 800) return dashed ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_MEDIUM;
  return dashed ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_THICK;
}

}  // namespace

// A cell's borders (top, bottom, left, right) and its fill, from the drawings over it.
struct TXLSXFilter::TLook {
  enum TSide : std::uint8_t { Top, Bottom, Left, Right };
  std::uint8_t Style[4] = {};  // LXW_BORDER_NONE where there is none
  lxw_color_t Color[4] = {};
  TColor Fill = clNone;

  void AppendKey(std::string& Key) const {
    AppendBytes(Key, Style, sizeof Style);
    AppendBytes(Key, Color, sizeof Color);
    AppendBytes(Key, &Fill, sizeof Fill);
  }
  void Apply(lxw_format* Format) const {
    void (*const styles[4])(lxw_format*, uint8_t) = {format_set_top, format_set_bottom, format_set_left,
                                                     format_set_right};
    void (*const colors[4])(lxw_format*, lxw_color_t) = {format_set_top_color, format_set_bottom_color,
                                                         format_set_left_color, format_set_right_color};
    for (int side = 0; side < 4; ++side) {
      if (Style[side] == LXW_BORDER_NONE) continue;
      styles[side](Format, Style[side]);
      colors[side](Format, Color[side]);
    }
  }
};

// A page with drawings, as its drawings meet its cells: its lines (their rows, where they stand
// and their runs' places) and copies of its drawings, kept until the columns are known.
struct TXLSXFilter::TDrawnPage {
  struct TRun {
    std::int32_t Left, Right, Point;
    TAlignment Alignment;
  };
  struct TLine {
    std::int32_t Row, Top, Bottom;
    std::size_t First, Count;  // its runs in Runs
    std::int32_t Middle() const { return Top + (Bottom - Top) / 2; }
  };
  std::int32_t NextRow = 0;  // the row after the page's lines
  std::vector<TLine> Lines;
  std::vector<TRun> Runs;
  std::vector<std::pair<TReportItemType, TReportDrawing>> Drawings;
};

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
  // The lines of a page with drawings, held until the page ends so that its drawings have given
  // their cells their looks before the first of them is written; their rows.
  bool PageDrawn = false;
  std::vector<TReportBand> PageBands;
  std::vector<std::int32_t> PageBandRows;
  // With Columns = position, the pages whose drawings wait for the columns.
  std::vector<TDrawnPage> Waiting;
  // The looks of cells not yet written, by row and column: the rows are written in order, so a
  // cell's look must be known before its row is.
  std::map<std::pair<std::int32_t, std::int32_t>, TLook> Looks;
  std::vector<std::int32_t> PageRows;            // the first row of each page so far
  std::set<std::int32_t> NamedPages;             // pages linked to before their rows were known
  lxw_object_properties* LastPicture = nullptr;  // the sheet's last picture so far
  TLeftOut LeftOut;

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
  const TXLSXFilterOptions& options = OptionsAs<TXLSXFilterOptions>();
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
  Book->Cells->OnColumnsFound([this] {
    for (const TDrawnPage& page : Book->Waiting) PlaceDrawings(page);
    Book->Waiting = {};
  });
}

void TXLSXFilter::StartPage() {
  TVeltoFilter::StartPage();
  Book->PageRows.push_back(BandCount);
  Book->PageDrawn = !PageDrawings().empty();
}

void TXLSXFilter::ProcessBand(TReportBand& Band) {
  TVeltoFilter::ProcessBand(Band);
  if (!Book->PageDrawn) {
    Book->Cells->AddLine(Band, BandCount);
    return;
  }
  Book->PageBands.push_back(Band);
  Book->PageBandRows.push_back(BandCount);
}

void TXLSXFilter::FinishPage() {
  TBook& book = *Book;
  if (book.PageDrawn) {
    TDrawnPage page;
    page.NextRow = BandCount;
    for (std::size_t b = 0; b < book.PageBands.size(); ++b) {
      TDrawnPage::TLine line{book.PageBandRows[b], std::numeric_limits<std::int32_t>::max(),
                             std::numeric_limits<std::int32_t>::min(), page.Runs.size(), 0};
      for (const TReportItem* item : book.PageBands[b]) {
        if (item->ItemType != riText) continue;
        line.Top = std::min(line.Top, item->Top);
        line.Bottom = std::max(line.Bottom, item->Top + item->Height);
        const std::int32_t point = item->Alignment == taRightJustify ? item->TextLeft + item->Width
                                   : item->Alignment == taCenter     ? item->TextLeft + item->Width / 2
                                                                     : item->TextLeft;
        page.Runs.push_back({item->TextLeft, item->TextLeft + item->Width, point, item->Alignment});
      }
      line.Count = page.Runs.size() - line.First;
      if (line.Count > 0) page.Lines.push_back(line);
    }
    for (const TReportItem* item : PageDrawings()) page.Drawings.emplace_back(item->ItemType, *item->Drawing);
    if (book.Cells->ColumnsKnown())
      PlaceDrawings(page);
    else
      book.Waiting.push_back(std::move(page));
    for (std::size_t b = 0; b < book.PageBands.size(); ++b)
      book.Cells->AddLine(book.PageBands[b], book.PageBandRows[b]);
    book.PageBands.clear();
    book.PageBandRows.clear();
    book.PageDrawn = false;
  }
  TVeltoFilter::FinishPage();
}

void TXLSXFilter::PlaceDrawings(const TDrawnPage& Page) {
  for (const auto& [type, drawing] : Page.Drawings) {
    if (type == riImage) {
      PlacePicture(Page, drawing);
    } else if (type == riLine) {
      if (drawing.PenWidth > 0 && !PlaceRule(Page, drawing)) ++Book->LeftOut.Lines;
    } else if (type == riShape) {
      if ((drawing.PenWidth > 0 || drawing.Fill != clNone) && !PlaceBox(Page, drawing)) ++Book->LeftOut.Boxes;
    }
  }
}

namespace {
// The lines of Page whose middle stands from Top to Bottom.
template <class TLines>
std::vector<std::size_t> LinesWithin(const TLines& Lines, std::int32_t Top, std::int32_t Bottom) {
  std::vector<std::size_t> found;
  for (std::size_t k = 0; k < Lines.size(); ++k)
    if (Lines[k].Middle() >= Top && Lines[k].Middle() <= Bottom) found.push_back(k);
  return found;
}
}  // namespace

void TXLSXFilter::PlacePicture(const TDrawnPage& Page, const TReportDrawing& Picture) {
  TBook& book = *Book;
  // The row: of the last line whose top is at or above the picture's (the first line's when it
  // stands above them all). A row stands for the page from its line's top to the next line's (the
  // last line's own height): the picture is as far down its row as down that stretch, so that it
  // keeps between the lines it stood between however high the sheet's rows are.
  std::int32_t row = Page.NextRow;
  double down = 0;
  const auto& lines = Page.Lines;
  std::size_t k = 0;
  while (k + 1 < lines.size() && lines[k + 1].Top <= Picture.Y1) ++k;
  if (!lines.empty()) {
    row = lines[k].Row;
    const std::int32_t next = k + 1 < lines.size() ? lines[k + 1].Top : lines[k].Bottom;
    const double into = static_cast<double>(Picture.Y1 - lines[k].Top) / std::max(1, next - lines[k].Top);
    down = SheetRowPixels * std::clamp(into, 0.0, 1.0);
  }
  // The column: with Columns = position the last one whose texts start at or left of the picture,
  // as far into it as into the page's stretch from its texts' start to the next column's; with
  // Order, column A, as far from its left edge as from the page's.
  std::int32_t col = 0;
  double across = SheetPixels(std::max(0, Picture.X1));
  if (book.Columns == TColumnPlacement::Position) {
    across = 0;
    const auto& spans = book.Cells->ColumnSpans();
    const auto& widths = book.Cells->ColumnWidths();
    std::size_t c = 0;
    while (c + 1 < spans.size() && spans[c + 1].Left <= Picture.X1) ++c;
    if (!spans.empty() && spans[c].Left <= Picture.X1) {
      col = static_cast<std::int32_t>(c);
      const std::int32_t next = c + 1 < spans.size() ? spans[c + 1].Left : spans[c].Right;
      const double into = static_cast<double>(Picture.X1 - spans[c].Left) / std::max(1, next - spans[c].Left);
      across = (c < widths.size() ? ColumnPixels(widths[c]) : 64) * std::clamp(into, 0.0, 1.0);
    }
  }
  if (row > XLSXLimits.LastRow || col > XLSXLimits.LastColumn) {
    ++book.LeftOut.Pictures;
    return;
  }
  const TPicture& picture = Picture.Picture;
  // A description's characters XML cannot hold become "?" too; the warning of such characters
  // speaks of the cells and fonts, which these alternative texts do not change.
  std::int64_t unheld = 0;
  std::string description = std::string(XMLCharacters(picture.Description(), true, book.Scratch, unheld));
  lxw_image_options options{};
  options.x_offset = static_cast<std::int32_t>(across + 0.5);
  options.y_offset = static_cast<std::int32_t>(down + 0.5);
  options.description = description.data();  // "" writes none, where the library would name a file
  const std::string_view bytes = picture.Bytes();
  TBookMessages messages;
  const lxw_error error = worksheet_insert_image_buffer_opt(
      book.Sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &options);
  const std::string cause = messages.Finish();
  if (error != LXW_NO_ERROR) RaiseBookError(error, cause);
  // The library reads the picture's resolution and shows it at that size; the box's size is wanted,
  // so its scale is set on the picture it has just taken, the last of the sheet's.
  lxw_object_properties* added =
      book.LastPicture ? STAILQ_NEXT(book.LastPicture, list_pointers) : STAILQ_FIRST(book.Sheet->image_props);
  if (!added) return;
  book.LastPicture = added;
  added->x_scale = SheetPixels(Picture.X2 - Picture.X1) / picture.PixelWidth() * added->x_dpi / 96;
  added->y_scale = SheetPixels(Picture.Y2 - Picture.Y1) / picture.PixelHeight() * added->y_dpi / 96;
}

namespace {
// The columns of Line that the page's stretch from Left to Right covers: with Columns = position
// the columns whose texts' middle lies in it, with Order the cells whose text's middle does.
template <class TPage, class TSpans>
std::vector<std::int32_t> CoveredColumns(const TPage& Page, const typename TPage::TLine& Line,
                                         const TSpans& Spans, bool ByPosition, std::int32_t Left,
                                         std::int32_t Right) {
  std::vector<std::int32_t> cols;
  if (ByPosition) {
    for (std::size_t c = 0; c < Spans.size(); ++c) {
      const std::int32_t middle = Spans[c].Left + (Spans[c].Right - Spans[c].Left) / 2;
      if (middle >= Left && middle <= Right) cols.push_back(static_cast<std::int32_t>(c));
    }
  } else {
    for (std::size_t i = 0; i < Line.Count; ++i) {
      const auto& run = Page.Runs[Line.First + i];
      const std::int32_t middle = run.Left + (run.Right - run.Left) / 2;
      if (middle >= Left && middle <= Right) cols.push_back(static_cast<std::int32_t>(i));
    }
  }
  return cols;
}
}  // namespace

bool TXLSXFilter::PlaceRule(const TDrawnPage& Page, const TReportDrawing& Line) {
  TBook& book = *Book;
  const bool byPosition = book.Columns == TColumnPlacement::Position;
  const auto& spans = book.Cells->ColumnSpans();
  const std::uint8_t style = BorderStyle(Line.PenWidth, Line.PenStyle);
  const lxw_color_t color = BookColor(Line.PenColor);
  std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, int>> sides;  // (row, column), side
  const auto& lines = Page.Lines;
  if (Line.Y1 == Line.Y2 && Line.X1 != Line.X2) {
    // Along the bottom of the line above it, or the top of the page's first line.
    const std::int32_t y = Line.Y1;
    std::size_t k = lines.size();
    int side = TLook::Bottom;
    if (!lines.empty() && y <= lines.front().Top) {
      k = 0;
      side = TLook::Top;
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (y >= lines[i].Bottom && (i + 1 == lines.size() || y <= lines[i + 1].Top)) k = i;
    }
    if (k == lines.size()) return false;
    for (std::int32_t c : CoveredColumns(Page, lines[k], spans, byPosition, std::min(Line.X1, Line.X2),
                                         std::max(Line.X1, Line.X2)))
      sides.push_back({{lines[k].Row, c}, side});
  } else if (Line.X1 == Line.X2 && Line.Y1 != Line.Y2) {
    // Along the right of the cell left of it on each line it passes, or the left of the first.
    const std::int32_t x = Line.X1;
    for (std::size_t k : LinesWithin(lines, std::min(Line.Y1, Line.Y2), std::max(Line.Y1, Line.Y2))) {
      const TDrawnPage::TLine& line = lines[k];
      std::int32_t left = -1, right = -1;
      for (std::size_t i = 0; i < line.Count; ++i) {
        const TDrawnPage::TRun& run = Page.Runs[line.First + i];
        if (run.Left < x && run.Right > x) return false;  // across a text: no cell edge
        if (run.Right <= x && (left < 0 || run.Right > Page.Runs[line.First + left].Right))
          left = static_cast<std::int32_t>(i);
        if (run.Left >= x && (right < 0 || run.Left < Page.Runs[line.First + right].Left))
          right = static_cast<std::int32_t>(i);
      }
      const std::int32_t at = left >= 0 ? left : right;
      const TDrawnPage::TRun& run = Page.Runs[line.First + at];
      const std::int32_t col = byPosition ? book.Cells->ColumnAt(run.Point, run.Alignment) : at;
      if (col >= 0) sides.push_back({{line.Row, col}, left >= 0 ? TLook::Right : TLook::Left});
    }
  }
  if (sides.empty()) return false;
  for (const auto& [cell, side] : sides) {
    if (cell.second > XLSXLimits.LastColumn || cell.first > XLSXLimits.LastRow) continue;
    TLook& look = book.Looks[cell];
    look.Style[side] = style;
    look.Color[side] = color;
  }
  return true;
}

bool TXLSXFilter::PlaceBox(const TDrawnPage& Page, const TReportDrawing& Box) {
  TBook& book = *Book;
  const bool byPosition = book.Columns == TColumnPlacement::Position;
  const auto& spans = book.Cells->ColumnSpans();
  struct TRow {
    std::int32_t Row;
    std::vector<std::int32_t> Cols;
  };
  std::vector<TRow> rows;
  for (std::size_t k : LinesWithin(Page.Lines, Box.Y1, Box.Y2)) {
    std::vector<std::int32_t> cols = CoveredColumns(Page, Page.Lines[k], spans, byPosition, Box.X1, Box.X2);
    std::erase_if(cols, [](std::int32_t C) { return C > XLSXLimits.LastColumn; });
    if (!cols.empty() && Page.Lines[k].Row <= XLSXLimits.LastRow)
      rows.push_back({Page.Lines[k].Row, std::move(cols)});
  }
  if (rows.empty()) return false;
  const std::uint8_t style =
      Box.PenWidth > 0 ? BorderStyle(Box.PenWidth, Box.PenStyle) : std::uint8_t{LXW_BORDER_NONE};
  const lxw_color_t color = BookColor(Box.PenColor);
  auto border = [&](std::int32_t Row, std::int32_t Col, int Side) {
    if (style == LXW_BORDER_NONE) return;
    TLook& look = book.Looks[{Row, Col}];
    look.Style[Side] = style;
    look.Color[Side] = color;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::int32_t c : rows[r].Cols) {
      if (Box.Fill != clNone) book.Looks[{rows[r].Row, c}].Fill = Box.Fill;
      if (r == 0) border(rows[r].Row, c, TLook::Top);
      if (r + 1 == rows.size()) border(rows[r].Row, c, TLook::Bottom);
    }
    border(rows[r].Row, rows[r].Cols.front(), TLook::Left);
    border(rows[r].Row, rows[r].Cols.back(), TLook::Right);
  }
  return true;
}

void TXLSXFilter::WriteLooksBefore(std::int32_t Row, std::int32_t Col) {
  auto& looks = Book->Looks;
  while (!looks.empty() && looks.begin()->first < std::pair(Row, Col)) {
    WriteBlank(looks.begin()->first.first, looks.begin()->first.second, looks.begin()->second);
    looks.erase(looks.begin());
  }
}

void TXLSXFilter::WriteBlank(std::int32_t Row, std::int32_t Col, const TLook& Look) {
  TBook& book = *Book;
  book.Key.assign("\0blank", 6);
  Look.AppendKey(book.Key);
  lxw_format*& format = book.Formats[book.Key];
  if (!format) {
    format = workbook_add_format(book.Workbook);
    if (!format) RaiseBookError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    Look.Apply(format);
    const TColor fill = Look.Fill == clNone ? clWhite : ColorToRGB(Look.Fill);
    if (fill != clWhite) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, BookColor(fill));
    }
  }
  const lxw_error error =
      worksheet_write_blank(book.Sheet, static_cast<lxw_row_t>(Row), static_cast<lxw_col_t>(Col), format);
  if (error != LXW_NO_ERROR) RaiseBookError(error);
}

void TXLSXFilter::WriteCell(const TSheetCell& Cell) {
  CheckCell(XLSXLimits, FileName, Cell.Row, Cell.Col);
  TBook& book = *Book;
  // The drawings' looks: of the cells without text before this one, then of this one.
  TLook look;
  if (!book.Looks.empty()) {
    WriteLooksBefore(Cell.Row, Cell.Col);
    if (const auto it = book.Looks.find({Cell.Row, Cell.Col}); it != book.Looks.end()) {
      look = it->second;
      book.Looks.erase(it);
    }
  }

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
  TColor background = ColorToRGB(Cell.Background);
  if (background == clWhite && look.Fill != clNone) background = ColorToRGB(look.Fill);
  const std::int32_t size = font.Size;
  book.Key.clear();
  AppendBytes(book.Key, &size, sizeof size);
  AppendBytes(book.Key, &style, sizeof style);
  AppendBytes(book.Key, &color, sizeof color);
  AppendBytes(book.Key, &Cell.Alignment, sizeof Cell.Alignment);
  AppendBytes(book.Key, &background, sizeof background);
  look.AppendKey(book.Key);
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
    look.Apply(format);
  }

  const auto row = static_cast<lxw_row_t>(Cell.Row);
  const auto col = static_cast<lxw_col_t>(Cell.Col);
  lxw_error error;
  if (Cell.Value.Kind != TCellKind::Text && !Cell.Link) {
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
    if (Cell.Link) {
      if (const int linked = WriteLink(Cell.Row, Cell.Col, *Cell.Link, text.data(), format);
          linked != LXW_NO_ERROR)
        RaiseBookError(linked);
      return;
    }
    error = worksheet_write_string(book.Sheet, row, col, text.data(), format);
  }
  if (error != LXW_NO_ERROR) RaiseBookError(error);
}

int TXLSXFilter::WriteLink(std::int32_t Row, std::int32_t Col, const TLink& Link, const char* Text,
                           lxw_format* Format) {
  TBook& book = *Book;
  std::string url;
  if (Link.IsWeb()) {
    std::int64_t unheld = 0;  // none: a web address holds no control and no noncharacter
    url = XMLCharacters(Link.WebAddress(), true, book.Scratch, unheld);
  } else {
    // The first cell of the page's first row; a page still to come is named, and the name is
    // given its cell when the job ends.
    const std::int32_t page = Link.TargetPage();
    if (page <= static_cast<std::int32_t>(book.PageRows.size())) {
      url = "internal:Sheet1!A" + std::to_string(book.PageRows[static_cast<std::size_t>(page - 1)] + 1);
    } else {
      url = "internal:" + PageName(page);
      book.NamedPages.insert(page);
    }
  }
  const auto row = static_cast<lxw_row_t>(Row);
  const auto col = static_cast<lxw_col_t>(Col);
  TBookMessages messages;  // a link too long or one too many is told here, and counted instead
  const lxw_error error = worksheet_write_url_opt(book.Sheet, row, col, url.c_str(), Format, Text, nullptr);
  messages.Finish();
  if (error != LXW_ERROR_WORKSHEET_MAX_URL_LENGTH_EXCEEDED &&
      error != LXW_ERROR_WORKSHEET_MAX_NUMBER_URLS_EXCEEDED)
    return error;
  ++book.LeftOut.Links;
  return worksheet_write_string(book.Sheet, row, col, Text, Format);
}

void TXLSXFilter::WriteColumnWidths() {
  if (Book->Columns != TColumnPlacement::Position) return;
  const std::vector<std::int32_t>& widths = Book->Cells->ColumnWidths();
  for (std::size_t c = 0; c < widths.size() && c <= static_cast<std::size_t>(XLSXLimits.LastColumn); ++c) {
    // A column's width counts characters of the sheet's default font, seven pixels each, and five
    // pixels of margin.
    const double pixels = ColumnPixels(widths[c]);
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
  WriteLooksBefore(std::numeric_limits<std::int32_t>::max(), 0);
  for (const std::int32_t page : Book->NamedPages) {
    // A page the job never reached leads past its last row, where it would have begun.
    const std::int32_t row = page <= static_cast<std::int32_t>(Book->PageRows.size())
                                 ? Book->PageRows[static_cast<std::size_t>(page - 1)]
                                 : BandCount;
    const std::string cell = "=Sheet1!$A$" + std::to_string(std::min(row, XLSXLimits.LastRow) + 1);
    const lxw_error error = workbook_define_name(Book->Workbook, PageName(page).c_str(), cell.c_str());
    if (error != LXW_NO_ERROR) RaiseBookError(error);
  }
  WriteColumnWidths();
  lxw_workbook* workbook = Book->Workbook;
  Book->Workbook = nullptr;  // closing frees it, whatever the outcome
  TBookMessages messages;
  const lxw_error error = workbook_close(workbook);
  const std::string cause = messages.Finish();
  const std::int64_t unheld = Book->Unheld, cut = Book->CutTexts;
  const TLeftOut leftOut = Book->LeftOut;
  if (error != LXW_NO_ERROR) {
    Book.reset();
    RaiseBookError(error, cause);
  }
  if (Book->Spool.IsOpen()) CopySpool();
  Book.reset();
  if (cut > 0) Warn(CutTextsWarning(XLSXLimits.FormatName, cut, XLSXMaxTextLength));
  if (!leftOut.Empty())
    Warn(leftOut.Warning(
        XLSXLimits.FormatName,
        "a worksheet holds pictures, rules along the edges of cells, boxes over cells and links "
        "of up to 2,079 characters (65,530 a sheet), and these were none of them"));
  if (unheld > 0)
    Warn(std::string(XLSXLimits.FormatName) + ": " + std::to_string(unheld) +
         (unheld == 1 ? " character" : " characters") +
         " that XML cannot hold written as \"?\" (U+FFFE, U+FFFF, or a control character in a font name)");
  TVeltoFilter::FinishJob();
}

}  // namespace velto
