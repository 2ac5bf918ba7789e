#include "core/velto_filter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"

namespace velto {

namespace {
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void TVeltoFilter::Start(std::int32_t PaperWidth, std::int32_t PaperHeight, const TFont& Font) {
  TExportFilter::Start(PaperWidth, PaperHeight, Font);
  JobEncoding = TextEncoding();
  PageWidth = HostToMicrons(PaperWidth);
  PageHeight = HostToMicrons(PaperHeight);
  ClearWrittenFiles();
  try {
    StartJob();
  } catch (...) {
    AbandonJob();
    throw;
  }
}

void TVeltoFilter::NewPage() {
  PageOpen = true;
  Items.clear();
  SlotsInUse = 0;
  KeysInOrder = true;
  PageFonts = {};
  NextPageFont = 0;
  NamedFonts.clear();
  TExportFilter::NewPage();
}

namespace {
// Sets the measured size of a text run, Wm by Hm µm, and places its text by its alignment within
// the Wf by Hf µm it had before.
void PlaceText(TReportItem& Item, std::int64_t Wf, std::int64_t Wm, std::int64_t Hm) {
  const std::int64_t l = Item.Left;
  std::int64_t textLeft;
  switch (Item.Alignment) {
    case taRightJustify:
      textLeft = l + Wf - Wm - 2000;
      break;
    case taCenter:
      textLeft = l + Wf / 2 - Wm / 2;  // each halving truncates toward zero
      break;
    default:
      textLeft = l;
  }
  Item.Width = Clamp32(Wm);
  Item.Height = Clamp32(Hm);
  Item.TextLeft = Clamp32(textLeft);
  Item.TextWidth = Item.Width;
  Item.TextHeight = Item.Height;
}
}  // namespace

void TVeltoFilter::TextOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                           std::string_view Text) {
  // The engine only draws between NewPage and EndPage; a run outside a page has nowhere to go.
  if (!PageOpen) return;
  std::int32_t top = HostToMicrons(Y);
  std::int32_t left = HostToMicrons(X);
  ++ItemCount;
  const TPageFont& font = PageFont(Font);
  // The slots of earlier pages are reused, so that a text keeps the storage of the one before.
  if (SlotsInUse == ItemSlots.size()) ItemSlots.emplace_back();
  TReportItem& item = ItemSlots[SlotsInUse];
  item.ItemType = riText;
  item.BandNo = 0;
  item.Top = top;
  item.Left = left;
  // A text beyond Windows-1252 keeps its UTF-8 form beside the one the 8-bit formats write.
  if (JobEncoding == TTextEncoding::Windows1252) {
    item.Text.assign(Text);
    ReplaceNuls(item.Text);
    item.Unicode.clear();
  } else {
    SplitText(Text, item.Text, item.Unicode);
  }
  item.FixedSize = false;
  item.Alignment = Alignment;
  item.Color = BGColor;
  item.Font = font.ItemFont;
  item.Order = ItemCount;
  // A new run has no size of its own yet: it is measured.
  const std::int64_t width = item.Unicode.empty() ? font.Metrics->TextWidth(item.Text)
                                                  : TextWidthUtf8(*font.Metrics, item.Unicode);
  PlaceText(item, 0, PixelsToMicrons(width), font.HeightMicrons);
  const TPageEntry entry{SortKey(top, left), static_cast<std::uint32_t>(SlotsInUse)};
  if (KeysInOrder && !Items.empty() && entry.Key < Items.back().Key) KeysInOrder = false;
  Items.push_back(entry);
  ++SlotsInUse;
}

void TVeltoFilter::CalcSize(TReportItem& Item) {
  if (Item.ItemType != riText) return;
  std::int64_t wf = Item.Width;
  std::int64_t wm = wf;
  std::int64_t hm = Item.Height;
  if (!Item.FixedSize) {
    Canvas.Font = *Item.Font;
    const TFontMetrics& metrics = Canvas.Metrics();
    wm = PixelsToMicrons(Item.Unicode.empty() ? metrics.TextWidth(Item.Text)
                                              : TextWidthUtf8(metrics, Item.Unicode));
    hm = PixelsToMicrons(metrics.Height());
  }
  PlaceText(Item, wf, wm, hm);
}

const TVeltoFilter::TPageFont& TVeltoFilter::PageFont(const TFont& Font) {
  for (const TPageFont& f : PageFonts)
    if (f.Font == &Font) return f;
  const TFont* itemFont = &Font;
  // A NUL in a name goes as "?", as in texts: fontconfig and every writer's library take C strings.
  const bool nul = std::memchr(Font.Name.data(), 0, Font.Name.size()) != nullptr;
  if (nul || (JobEncoding == TTextEncoding::Windows1252 && !IsAscii(Font.Name))) {
    NamedFonts.push_back(Font);
    std::string& name = NamedFonts.back().Name;
    if (JobEncoding == TTextEncoding::Windows1252) name = Cp1252ToUtf8(Font.Name);
    ReplaceNuls(name);
    itemFont = &NamedFonts.back();
  }
  Canvas.Font = *itemFont;
  const TFontMetrics& metrics = Canvas.Metrics();
  TPageFont& entry = PageFonts[NextPageFont];
  entry = {&Font, itemFont, &metrics, PixelsToMicrons(metrics.Height())};
  NextPageFont = (NextPageFont + 1) % PageFonts.size();
  return entry;
}

void TVeltoFilter::EndPage() {
  TExportFilter::EndPage();
  if (!PageOpen) return;
  try {
    SavePageToFile();
  } catch (...) {
    AbandonJob();
    throw;
  }
}

void TVeltoFilter::Finish() {
  try {
    FinishJob();
  } catch (...) {
    AbandonJob();
    throw;
  }
  TExportFilter::Finish();
}

std::string TVeltoFilter::GetDescription() const {
  return Descriptor ? std::string(Descriptor->Description) : TExportFilter::GetDescription();
}

std::string TVeltoFilter::GetExtension() const {
  return Descriptor ? std::string(Descriptor->Extension) : TExportFilter::GetExtension();
}

std::string TVeltoFilter::GetFilterName() const {
  return Descriptor ? std::string(Descriptor->FilterName) : TExportFilter::GetFilterName();
}

void TVeltoFilter::Write(std::string_view S) {
  if (!S.empty()) OutFile->Write(S);
}

void TVeltoFilter::ProcessBand(TReportBand&) {}
void TVeltoFilter::StartBand() {}
void TVeltoFilter::FinishBand() { ++BandCount; }

void TVeltoFilter::StartPage() {
  ++PageNo;
  ItemCount = 0;
}

void TVeltoFilter::FinishPage() {}

void TVeltoFilter::StartJob() {
  ClearWarnings();
  BandCount = 0;
  PageNo = 0;
  ReleasePage();
  OutFile.reset();
  if (!Descriptor || !Descriptor->PageFiles) OutFile = std::make_unique<TFileStream>(FileName);
}

void TVeltoFilter::FinishJob() {
  if (!OutFile) return;
  OutFile->Close();
  OutFile.reset();
  NoteFileWritten(FileName);
}

void TVeltoFilter::AbandonJob() { OutFile.reset(); }

void TVeltoFilter::ReleasePage() {
  PageOpen = false;
  PageFonts = {};
  NextPageFont = 0;
  NamedFonts.clear();
  Items.clear();
  SlotsInUse = 0;
  KeysInOrder = true;
  Band.clear();
}

}  // namespace velto
