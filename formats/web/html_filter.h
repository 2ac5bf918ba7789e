// The HTML table writer: one HTML page per report page, each line a borderless table whose empty
// cells reproduce the horizontal positions of the runs, with links to the neighbouring pages.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/velto_filter.h"
#include "formats/web/web_page.h"
#include <velto/format_descriptor.h>
#include <velto/html_options.h>

namespace velto {

class THTMLFilter : public TVeltoFilter {
 public:
  static constexpr TFormatDescriptor Format{
      .Token = "html",
      .FilterName = "HTML File",
      .Description = "HTML File",
      .Extension = "HTM",
      .Options = HTMLOptionFields,
      .ModuleOptions = []() -> TVeltoFilterOptions& { return HTMLFilterOptions(); },
      .CopyOptions = CopyOptionsOf<THTMLFilterOptions>,
      .PageFiles = true};

  explicit THTMLFilter(std::string FileName) : TVeltoFilter(std::move(FileName), Format) {}

  std::string PageFileOf(std::int32_t PageNo) const override;
  std::string PictureFileOf(std::int32_t Number, TPictureFormat Format) const override;

 protected:
  // Writes to the current page file.
  void WritePage(std::string_view S);
  // Writes the band's runs as the cells of a row, each where its text starts; the band is
  // re-sorted by TextLeft.
  void ProcessBand(TReportBand& Band) override;
  void StartBand() override;
  void FinishBand() override;
  void StartPage() override;
  // Writes the page's lines, boxes and pictures over (or beneath) its tables, then ends the page.
  void FinishPage() override;
  void StartJob() override;
  // Drops the page file being written, unclosed: its name keeps what it had.
  void AbandonJob() override;

  std::unique_ptr<TFileStream> PageFile;
  std::string DefaultFontName;
  std::int32_t DefaultFontSize = 0;
  std::int32_t TableWidth = 0;  // pixels
  // Where the browser's flow has reached on the current page: the bottom of the last line's
  // table, in pixels from the page's top.
  std::int32_t LastBottom = 0;
  std::int32_t RowWidth = 0;       // pixels
  std::int32_t LastLineDrawn = 0;  // the drawing order of the last run drawn of the last line

 private:
  // The STYLE attribute of a run's font (with its leading space), or nothing for the default font;
  // built once per page for a font, remembered by address: a run's font stays alive and
  // unchanged until its page ends.
  const std::string& FontStyleOf(const TFont& Font);

  std::string Cell;                 // the current item's text, reused
  TPageFontTexts PageStyles;        // the style of each font of the current page met so far
  TColor LastBackground = clWhite;  // the last background written, and its BGCOLOR text
  std::string LastBackgroundText;
  std::string LinkStart;      // the current run's A tag, reused
  TWebPictureFiles Pictures;  // the job's picture files
  // The page's runs as drawn: their boxes (micrometres) and drawing order, kept only on a page
  // with drawings, to tell which drawings go beneath the text.
  struct TRunBox {
    std::int64_t Left, Top, Right, Bottom;
    std::int32_t Order;
  };
  std::vector<TRunBox> RunBoxes;
};

}  // namespace velto
