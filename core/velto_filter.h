// The base export filter: the common base of every format writer.
//
// It receives the engine's job, page and text calls, captures each text run as a measured
// TReportItem, and at the end of each page replays the page to the writer through hooks:
// StartPage, then for every band StartBand, ProcessBand, FinishBand, then FinishPage. The writer's
// descriptor says how (TPageReplay): sorted into lines, one band a line, or as drawn, the whole
// page one band in the order the engine drew it. It owns the job's output file (Write).
//
// A writer overrides hooks only, never the five engine calls. It calls the inherited hook first in
// StartJob, StartPage and StartBand, and last in FinishBand; it calls the inherited FinishJob after
// its last output to the job file.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/report_item.h"
#include "core/text_encoding.h"
#include "platform/classlib/canvas.h"
#include "platform/classlib/streams.h"
#include <velto/export_filter.h>
#include <velto/format_descriptor.h>

namespace velto {

class TVeltoFilter : public TExportFilter {
 public:
  // A filter of no particular format (the engine's default texts), for tests and tools.
  using TExportFilter::TExportFilter;
  // A writer of Descriptor's format, which gives the engine its texts.
  // Its options are a copy of the module's options of the format as they are now.
  TVeltoFilter(std::string FileName, const TFormatDescriptor& Descriptor)
      : TExportFilter(std::move(FileName)), Descriptor(&Descriptor) {
    if (Descriptor.ModuleOptions && Descriptor.CopyOptions) OwnOptions = Descriptor.CopyOptions(Descriptor.ModuleOptions());
  }

  // The filter's own options, which its jobs read: the module's options of its format as they were
  // when the filter was created, changed since only through the filter, so that two filters (on two
  // threads, say) may differ. Null for a filter of a format without options.
  TVeltoFilterOptions* Options() const { return OwnOptions.get(); }
  // The format the filter writes; null for a filter of no particular format.
  const TFormatDescriptor* WriterFormat() const { return Descriptor; }

  std::string GetDescription() const override;
  std::string GetExtension() const override;
  std::string GetFilterName() const override;

  // Engine calls.
  void Start(std::int32_t PaperWidth, std::int32_t PaperHeight, const TFont& Font) final;
  void EndPage() final;
  void Finish() final;
  void NewPage() final;
  void TextOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
               std::string_view Text) final;
  void LinkOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
               std::string_view Text, const TLink& Link) final;
  void LineOut(double X1, double Y1, double X2, double Y2, const TPen& Pen) final;
  void BoxOut(double X, double Y, double Width, double Height, TColor Fill, const TPen& Border) final;
  void PictureOut(double X, double Y, double Width, double Height, const TPicture& Picture) final;
  void SetLastPage(bool Value) final { LastPage = Value; }

  // The key of a page-list entry as one number: the pair (First, Second) of signed values, so that
  // the keys order by First and, at equal First, by Second, whatever their sign or their number
  // of digits. For values from 0 to 99,999,999 this is the order of their eight-digit texts.
  static std::uint64_t SortKey(std::int32_t First, std::int32_t Second) {
    constexpr std::uint32_t sign = 0x80000000u;  // moves the negatives below the positives
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(First) ^ sign) << 32 |
           (static_cast<std::uint32_t>(Second) ^ sign);
  }

  // A host's text (an option value) split for a format that holds Windows-1252.
  TSplitText HostText(std::string_view Text) const { return SplitText(Text, JobEncoding); }

  // Measures Item with its font and places its text by its alignment (Width, Height, TextLeft,
  // TextWidth, TextHeight). Items other than text runs are left unchanged. A text with characters
  // beyond Windows-1252 is measured by its Unicode form.
  void CalcSize(TReportItem& Item);

  // The lines, boxes and pictures of the page being replayed, in drawing order (their Order among
  // the text runs' tells what covers what), from StartPage to FinishPage. A writer whose pages are
  // replayed as drawn finds them in its band instead, and this is empty.
  const TReportBand& PageDrawings() const { return Drawings; }

 protected:
  // The filter's own options (Options) as the options class T of its format.
  template <class T>
  const T& OptionsAs() const {
    return static_cast<const T&>(*OwnOptions);
  }

  // Appends S to the job file, as it is. A writer's own output (a page file, the PDF object writer's
  // lines) has a name of its own.
  void Write(std::string_view S);

  // Hooks, called during Start, EndPage and Finish.
  virtual void ProcessBand(TReportBand& Band);
  virtual void StartBand();
  virtual void FinishBand();  // BandCount + 1
  virtual void StartPage();   // PageNo + 1, ItemCount := 0
  virtual void FinishPage();
  virtual void StartJob();   // counters reset, job file created (not for writers of page files)
  virtual void FinishJob();  // job file closed
  // Ends a job whose hook raised (in Start, EndPage or Finish): the job file's stream is destroyed
  // without being closed, so that its name keeps what it had (an existing file its bytes, a new
  // name nothing). A writer with streams of its own (a page file, a sink over the job file) drops
  // them the same way, unclosed, then calls the inherited AbandonJob. Nothing is closed or removed
  // by hand: a stream destroyed before Close leaves its name as it was.
  virtual void AbandonJob();

  std::int32_t BandCount = 0;
  std::int32_t PageNo = 0;
  std::int32_t ItemCount = 0;
  std::int32_t PageWidth = 0;   // µm
  std::int32_t PageHeight = 0;  // µm
  bool LastPage = false;
  std::unique_ptr<TFileStream> OutFile;

 private:
  // An entry of the page list. Its key is (Top, Left) of its item until the lines are numbered,
  // then (BandNo, Left).
  struct TPageEntry {
    std::uint64_t Key;
    std::uint32_t Index;  // into ItemSlots
  };

  // The current page's runs: whether a list exists, its (key, item) entries in arrival order until
  // the page is sorted, and the items themselves: the first SlotsInUse of ItemSlots. The slots
  // after them are kept from earlier pages for reuse.
  bool PageOpen = false;
  // Whether a job has started (Start returned) and not yet finished: the calls come in the
  // engine's order, and one out of order raises ECallOrder naming the call and the state. A job
  // whose call failed is abandoned but keeps its order: the engine goes on to Finish it.
  bool JobRunning = false;
  bool JobAbandoned = false;  // a call of the running job failed: the next Start may come at once
  [[noreturn]] void OutOfOrder(const char* Call, const char* Wanted) const;
  void RequirePage(const char* Call) const;
  std::vector<TPageEntry> Items;
  std::vector<TReportItem> ItemSlots;
  std::size_t SlotsInUse = 0;
  bool KeysInOrder = true;  // no key of the page so far less than the one before

  TReportItem& ItemAt(std::size_t i) { return ItemSlots[Items[i].Index]; }
  // A new item of the page, next in drawing order, with its slot taken: a text run's entry is
  // added by TextOut, a drawing's by AddDrawing.
  TReportItem& NewItem();
  // The page's drawing, stored for the item being added (the slot before SlotsInUse).
  void AddDrawing(TReportItemType Type, const TReportDrawing& Drawing);
  void AddText(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
               std::string_view Text, const TLink* Link);

  // Sorts the page list by key (by Top, then Left, as numbers), numbers the lines (20 µm tolerance
  // from a line's first run), re-keys the entries by line and Left, and sorts again.
  void SortDrawCommands();
  // Sorts and groups the page (unless it is replayed as drawn), replays it through the hooks and
  // releases it.
  void SavePageToFile();
  void ReleasePage();
  struct TPageFont {
    TFont Value;  // what the caller's font held
    const TFont* ItemFont = nullptr;  // what the items point at: the job's copy, its name in UTF-8
    const TFontMetrics* Metrics = nullptr;
    std::int32_t HeightMicrons = 0;  // the height of a line of text
  };
  // The metrics of Font and the job's copy of it, remembered for the current page by address and
  // value.
  const TPageFont& PageFont(const TFont& Font);
  // Orders fonts by every property, so that equal fonts are one copy.
  struct TFontLess {
    bool operator()(const TFont& A, const TFont& B) const {
      return std::tie(A.Size, A.Color, A.Name) < std::tie(B.Size, B.Color, B.Name) ||
             (std::tie(A.Size, A.Color, A.Name) == std::tie(B.Size, B.Color, B.Name) &&
              A.Style.Mask() < B.Style.Mask());
    }
  };

  const TFormatDescriptor* Descriptor = nullptr;
  std::unique_ptr<TVeltoFilterOptions> OwnOptions;  // see Options
  // The page's fonts met last: the caller's addresses, never read through (the font may be gone),
  // and beside them what each held.
  std::array<const TFont*, 8> PageFontKeys{};
  std::array<TPageFont, 8> PageFonts{};
  std::size_t NextPageFont = 0;
  // The job's fonts, one copy for each value the runs used, names in UTF-8 without NULs: the items
  // point at them, so that a font passed to TextOut may change or go as soon as the call returns.
  // Set nodes never move.
  std::set<TFont, TFontLess> JobFonts;
  TTextEncoding JobEncoding = TTextEncoding::Utf8;  // TextEncoding() when the job started
  TCanvas Canvas;
  TReportBand Band;
  // The page's lines, boxes and pictures and its links, for its items to point at; the slots of
  // the drawings, when the page is replayed by line; the drawings' band for the replay.
  std::deque<TReportDrawing> DrawingStore;
  std::deque<TLink> LinkStore;
  std::vector<std::uint32_t> DrawingSlots;
  TReportBand Drawings;
};

}  // namespace velto
