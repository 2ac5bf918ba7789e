// The RTF writer: one Rich Text Format document (version 1, ANSI, code page 1252) per job. Each
// line of a page becomes one paragraph with exact line spacing whose runs are placed by tab stops
// measured from the left margin; an empty paragraph of exact height stands for the distance down to
// each line. Pages run on in one document; the word processor paginates by itself.
//
// The header goes to the job file at once; the body of all pages is collected in memory, because
// the font and colour tables, which stand before it, are complete only at the end of the job.
// FinishJob then writes the tables, the page setup, the body and the closing brace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_cursor.h"
#include "core/piece_list.h"
#include "core/format_descriptor.h"
#include "core/velto_filter.h"
#include "formats/rtf/rtf_options.h"

namespace velto {

class TRTFFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{"rtf", "RTF File", "RTF File", "RTF", {},
                                            []() -> TVeltoFilterOptions& { return RTFFilterOptions(); }};

  explicit TRTFFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  // The font number of Name: its place in Fonts, which is looked up without regard to letter case
  // and gains Name at its end when it is not there yet.
  std::int32_t FontIndex(std::string_view Name);
  // The colour number of Color: the place of its resolved RGB value in Colors plus 1 (entry 0 of
  // the colour table is the automatic colour); the value is added when it is not there yet.
  std::int32_t ColorIndex(TColor Color);

  // The largest room Escape may take for a text of Length bytes.
  static constexpr std::size_t EscapedRoom(std::size_t Length) { return 2 * Length; }
  // Writes Text with backslashes and braces escaped, so that it stays text.
  static void Escape(TByteCursor& Out, std::string_view Text);
  // The name of a font as the font table holds it: escaped, and without semicolons, which would end
  // its entry.
  static std::string FontTableName(std::string_view Name);
  // \paperw and \paperh of a paper size in twips, each only when it differs from the RTF default
  // (12240 by 15840 twips, US Letter).
  static std::string PaperSize(std::int32_t Width, std::int32_t Height);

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
  std::int32_t LastBottom = 0;       // twips from the top of the paper
  std::int32_t MarginTop = 0;        // twips
  std::int32_t MarginBottom = 0;
  std::int32_t MarginLeft = 0;  // the origin of all tab stops
  std::int32_t MarginRight = 0;
  std::vector<std::string> Fonts;  // font names in order of first use
  std::vector<TColor> Colors;      // resolved RGB values (0x00BBGGRR) in order of first use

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

  TPieceList Body;                                   // the document after the page setup
  std::vector<TFontFormat> FontFormats;              // of the current page
  std::vector<TBackgroundFormat> BackgroundFormats;  // of the current page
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
  std::vector<TRunPlace> Places;  // of the current band, in the order of the line
  std::int64_t Indent = 0;        // twips from the margin; negative for a run left of it, else 0
};

}  // namespace velto
