// The RTF writer: one Rich Text Format document (version 1, ANSI, code page 1252) per job. Each
// line of a page becomes one paragraph with exact line spacing whose runs are placed by tab stops
// measured from the left margin; an empty paragraph of exact height stands for the distance down to
// each line. Pages run on in one document; the word processor paginates by itself.
//
// The header goes to the job file at once; the body of all pages waits, because the font and colour
// tables, which stand before it, are complete only at the end of the job: in memory up to a few
// megabytes, beyond them in an anonymous temporary file (TSpillBuffer). FinishJob then writes the
// tables, the page setup, the body and the closing brace.
//
// A page's lines, boxes and pictures are shapes placed on the sheet (rtf_drawings.h). A page that
// holds them, and the page after it, begins a new sheet, so that the sheet is the page's own. The
// shapes stand in the page's first paragraph, and so does a bookmark at each page that a link
// leads to: both are known only once the page (or the job) is done, so they are kept with the
// place in the body where they go, and put there as the body is copied to the file. A picture's
// bytes are shared with the report's picture until then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/byte_cursor.h"
#include "core/velto_filter.h"
#include "formats/rtf/rtf_drawings.h"
#include "formats/rtf/spill_buffer.h"
#include <velto/format_descriptor.h>
#include <velto/rtf_options.h>

namespace velto {

class TRTFFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "rtf",
      .FilterName = "RTF File",
      .Description = "RTF File",
      .Extension = "RTF",
      .ModuleOptions = []() -> TVeltoFilterOptions& { return RTFFilterOptions(); },
      .CopyOptions = CopyOptionsOf<TRTFFilterOptions>};

  explicit TRTFFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  // The font number of Name: its place in Fonts, which is looked up without regard to letter case
  // and gains Name at its end when it is not there yet.
  std::int32_t FontIndex(std::string_view Name);
  // The colour number of Color: the place of its resolved RGB value in Colors plus 1 (entry 0 of
  // the colour table is the automatic colour); the value is added when it is not there yet.
  std::int32_t ColorIndex(TColor Color);

  // The largest room Escape takes for Text with a LineStart of LineStartSize bytes.
  static std::size_t EscapedRoom(std::string_view Text, std::size_t LineStartSize = 0);
  // Writes Text with backslashes and braces escaped, so that it stays text, and each line break
  // (CR LF, a lone CR or a lone LF) as \line followed by LineStart: a reader ignores the bytes CR
  // and LF themselves.
  static void Escape(TByteCursor& Out, std::string_view Text, std::string_view LineStart = {});
  // The same for UTF-8 text: what Windows-1252 holds as Escape writes it, each character beyond it
  // as \uN? (N the signed 16-bit value, a surrogate pair beyond U+FFFF; "?" for readers without
  // Unicode). EscapedRoomUtf8 is the largest room it takes.
  static std::size_t EscapedRoomUtf8(std::string_view Text, std::size_t LineStartSize = 0);
  static void EscapeUtf8(TByteCursor& Out, std::string_view Text, std::string_view LineStart = {});
  // The name of a font (UTF-8) as the font table holds it: backslashes and braces escaped,
  // semicolons, which would end its entry, written as the character escape \'3b, and characters
  // beyond Windows-1252 as \uN?.
  static std::string FontTableName(std::string_view Name);
  // \paperw and \paperh of a paper size in twips, each only when it differs from the RTF default
  // (12240 by 15840 twips, US Letter).
  static std::string PaperSize(std::int32_t Width, std::int32_t Height);

  // The bytes of the body held in memory before the rest goes to the temporary file, from the next
  // job on (8 MB unless set).
  void SetBodyMemoryLimit(std::size_t Bytes) { BodyMemoryLimit = Bytes; }
  // Whether the last finished job's body went partly to the temporary file.
  bool BodySpilled() const { return Spilled; }

 protected:
  void ProcessBand(TReportBand& Band) override;
  void StartPage() override;
  void FinishPage() override;
  void StartJob() override;
  void FinishJob() override;

  // The font table and the colour table, written to the job file.
  void WriteFontTbl();
  void WriteColorTbl();

  std::string DefaultFontName;
  std::int32_t DefaultFontSize = 0;  // points
  std::int32_t LastBottom = 0;       // twips from the top of the paper: where the flow has reached
  std::int32_t LastLineDrawn = 0;    // the drawing order of the last run drawn of the last line
  std::int32_t MarginTop = 0;        // twips
  std::int32_t MarginBottom = 0;
  std::int32_t MarginLeft = 0;  // the origin of all tab stops
  std::int32_t MarginRight = 0;
  std::vector<std::string> Fonts;  // font names in order of first use
  std::vector<TColor> Colors;      // resolved RGB values (0x00BBGGRR) in order of first use
  // The place in Fonts of each name in upper case (letter case is ignored as SameText ignores it),
  // and the place in Colors of each RGB value.
  std::unordered_map<std::string, std::int32_t> FontNumbers;
  std::unordered_map<TColor, std::int32_t> ColorNumbers;

 private:
  // The formatting of a run in three parts: font face (\f), background (\cb, and \chcbpat for the
  // readers that show only character shading), then font colour, size and style. Each part is built once per
  // page for a font (by address: a run's font stays alive and unchanged until its page ends) or a background
  // colour. Looking them up registers fonts and colours in the same order as building them run by run would.
  struct TFontFormat {
    const TFont* Font;
    std::string Head;  // \f, or nothing
    std::string Tail;  // \cf, \fs, \i, \b, \ul: those that apply
  };
  struct TBackgroundFormat {
    TColor Color;
    std::string Part;       // \cb and \chcbpat, or nothing
    std::string WhiteText;  // \cf of white text on this background, once a run needs it
  };
  std::size_t FontFormatOf(const TFont& Font, TColor Background, std::size_t& BackgroundFormat);
  std::size_t BackgroundFormatOf(TColor Color);

  TSpillBuffer Body;  // the document after the page setup
  std::size_t BodyMemoryLimit = TSpillBuffer::DefaultMemoryLimit;
  bool Spilled = false;
  // The formats of the current page, each found by its font's address or its colour; the last one
  // found is tried first, as neighbouring runs mostly share it.
  std::vector<TFontFormat> FontFormats;
  std::vector<TBackgroundFormat> BackgroundFormats;
  std::unordered_map<const TFont*, std::size_t> FontFormatPlaces;
  std::unordered_map<TColor, std::size_t> BackgroundFormatPlaces;
  std::size_t LastFontFormat = 0, LastBackgroundFormat = 0;
  struct TRunFormat {
    std::size_t Font, Background;
    bool WhiteText;  // white text on a coloured background
  };
  std::vector<TRunFormat> RunFormats;  // of the current band's runs

  // Where a run of the current band goes: its text's start and end and its tab stop, in twips from
  // the left margin, and whether it has a tab stop (every run but possibly the first of a line).
  struct TRunPlace {
    std::size_t Run;  // its position in the band
    std::int64_t Start, End, Stop;
    bool Tab;
  };
  // Puts the band's runs in the order in which their texts stand and gives them their tab stops
  // and the paragraph's indent.
  void PlaceRuns(const TReportBand& Band);
  // The exact height of a line of Height twips that begins Overlap twips above the flow, and the
  // half points by which its text is raised, so that it stands at its own top.
  static void PullUp(std::int32_t Overlap, std::int32_t Height, std::int32_t& LineHeight,
                     std::int32_t& Raise);
  std::vector<TRunPlace> Places;  // of the current band, in the order of the line
  std::string LineStart;          // what follows a line break in the current run: its tabs
  std::int64_t Indent = 0;        // twips from the margin; negative for a run left of it, else 0

  // Where each page of the job begins in the body, and what goes there beside its text.
  struct TPageStart {
    std::int64_t Offset;    // in the body: where the page break goes
    bool NewSheet = false;  // a page break before it
    // Where its bookmark and shapes go: in its first paragraph, after the last \pard before the
    // paragraph's end (LibreOffice ends a paragraph at a \pard that follows a picture).
    std::int64_t Anchor = 0;
    std::size_t FirstShape = 0, EndShape = 0;  // its shapes in Shapes
  };
  std::vector<TPageStart> PageStarts;
  std::vector<rtf::TShape> Shapes;        // of every page, in page and drawing order
  std::vector<std::int32_t> LinkedPages;  // the pages links lead to, sorted at the end of the job
  bool PageHasLine = false;               // whether a band of the current page wrote its runs
  bool LastPageDrawn = false;             // whether the page before held shapes
  // The rectangles and drawing order of the current page's runs, when it holds drawings: a shape
  // goes behind the text when a run drawn after it covers part of it.
  struct TRunArea {
    std::int32_t Left, Top, Right, Bottom, Order;
  };
  std::vector<TRunArea> RunAreas;
  // Keeps the current page's drawings as shapes.
  void KeepShapes();
  // Copies the body to the job file, with the page breaks, bookmarks and shapes at their places.
  void WriteBody();
  // Writes what goes at page Page's start (its page break) or at its anchor.
  void WritePageStart(std::size_t Page, bool Anchor);
};

}  // namespace velto
