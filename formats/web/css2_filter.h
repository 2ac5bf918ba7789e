// The CSS2 positioned writer: one HTML page per report page, in which every text run is an
// absolutely positioned DIV carrying its position, size, stacking order, font and colours, inside
// one TABLE cell the size of the paper.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/velto_filter.h"
#include "formats/web/web_page.h"
#include <velto/css2_options.h>
#include <velto/format_descriptor.h>

namespace velto {

class TCSS2Filter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "css2",
      .FilterName = "CSS2 File",
      .Description = "CSS2 File",
      .Extension = "HTM",
      .Options = CSS2OptionFields,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return CSS2FilterOptions(); },
      .CopyOptions = CopyOptionsOf<TCSS2FilterOptions>,
      .PageFiles = true};

  explicit TCSS2Filter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  std::string PageFileOf(std::int32_t PageNo) const override;
  std::string PictureFileOf(std::int32_t Number, TPictureFormat Format) const override;

  // Everything of a page before its first DIV: the title, the print rules of the paper (Width by
  // Height micrometres), the body and the paper-sized frame, whose cell is left open.
  static std::string PageHead(std::string_view Title, std::int32_t Width, std::int32_t Height);
  // Appends the DIV of one run, with its line end: a box where the run's text starts (the paper's
  // edge at least), as wide as measured, holding one line as high as measured.
  static void AppendDiv(std::string& Out, const TReportItem& Item);
  // Appends the element of a line, box or picture of the page (see AppendDrawing), stacked by its
  // drawing order among the runs; a picture's file is written first when the job has none yet.
  void AppendPageDrawing(std::string& Out, const TReportItem& Item);

 protected:
  // Writes to the current page file.
  void WritePage(std::string_view S);
  // Writes the band's runs in drawing order; the band is re-sorted by Order.
  void ProcessBand(TReportBand& Band) override;
  void StartPage() override;
  // Writes the page's lines, boxes and pictures, then ends the page.
  void FinishPage() override;
  void StartJob() override;
  // Drops the page file being written, unclosed: its name keeps what it had.
  void AbandonJob() override;

  std::unique_ptr<TFileStream> PageFile;

 private:
  // AppendDiv with the background-color property (or nothing), the font's style and the opening
  // tag of the run's link (or nothing) given.
  static void AppendDivWith(std::string& Out, const TReportItem& Item, std::string_view Background,
                            std::string_view FontStyle, std::string_view LinkStart = {});
  // The font style of Font (AppendFontStyle without separators), built once per page for a font,
  // remembered by address: a run's font stays alive and unchanged until its page ends.
  const std::string& FontStyleOf(const TFont& Font);

  std::string Div;                  // the current item's text, reused
  TPageFontTexts PageStyles;        // the style of each font of the current page met so far
  TColor LastBackground = clWhite;  // the last background written, and its property
  std::string LastBackgroundText;
  std::string LinkStart;      // the current run's A tag, reused
  TWebPictureFiles Pictures;  // the job's picture files
};

}  // namespace velto
