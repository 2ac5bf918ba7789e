#include "core/velto_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/classlib/number_format.h"
#include "platform/classlib/units.h"
#include <velto/exceptions.h>

namespace velto {

namespace {
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

void TVeltoFilter::OutOfOrder(const char* Call, const char* Wanted) const {
  const char* state = !JobRunning ? "no job is running" : PageOpen ? "a page is open" : "the job is between pages";
  throw ECallOrder(std::string(Call) + " out of order: " + state + "; " + Wanted);
}

void TVeltoFilter::RequirePage(const char* Call) const {
  if (!PageOpen) OutOfOrder(Call, "call it between NewPage and EndPage");
}

void TVeltoFilter::Start(std::int32_t PaperWidth, std::int32_t PaperHeight, const TFont& Font) {
  // A job abandoned when a call of it failed is over: the next one may start without its Finish.
  if (JobRunning && !JobAbandoned) OutOfOrder("Start", "Finish the job first");
  JobRunning = false;
  JobAbandoned = false;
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
  JobRunning = true;
}

void TVeltoFilter::NewPage() {
  if (!JobRunning) OutOfOrder("NewPage", "call Start first");
  if (PageOpen) OutOfOrder("NewPage", "call EndPage first");
  ReleasePage();
  PageOpen = true;
  TExportFilter::NewPage();
}

namespace {
// Sets the measured size of a text run, Wm by Hm µm, and places its text by its alignment within
// the Wf by Hf µm it had before.
void PlaceText(TReportItem& Item, std::int64_t Wf, std::int64_t Wm, std::int64_t Hm) {
  const std::int64_t l = Item.Left;
  std::int64_t textLeft;
  // TextOut passes Wf as 0, so Left itself is the anchor: with Left 50000 and Wm 10001,
  // right-justified text starts at 50000 - 10001 - 2000 = 37999 and centred text at 50000 - 5000 =
  // 45000.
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
  RequirePage("TextOut");
  AddText(X, Y, Font, BGColor, Alignment, Text, nullptr);
}

void TVeltoFilter::LinkOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                           std::string_view Text, const TLink& Link) {
  RequirePage("LinkOut");
  if (Link.Empty()) return AddText(X, Y, Font, BGColor, Alignment, Text, nullptr);
  // A link made by hand is checked as TLink::Web checks it: a file takes no other scheme.
  if (Link.IsWeb())
    if (std::string problem = TLink::WebAddressProblem(Link.WebAddress()); !problem.empty())
      throw Exception(problem);
  LinkStore.push_back(Link);
  AddText(X, Y, Font, BGColor, Alignment, Text, &LinkStore.back());
}

void TVeltoFilter::OutlineOut(double Y, std::int32_t Level, const std::string& Title) {
  RequirePage("OutlineOut");
  if (Level < 1)
    throw Exception("OutlineOut: the level of an outline entry is 1 (the top) or more, not " +
                    std::to_string(Level));
  if (Title.empty()) throw Exception("OutlineOut: an outline entry needs a title, and this one is empty");
  TOutlineEntry& entry = Outline.emplace_back();
  entry.Top = HostToMicrons(Y);
  entry.Level = Level;
  entry.Title = Title;
  ReplaceNuls(entry.Title);  // as in texts: the writers' strings take no NUL
}

TReportItem& TVeltoFilter::NewItem() {
  ++ItemCount;
  // The slots of earlier pages are reused, so that a text keeps the storage of the one before.
  if (SlotsInUse == ItemSlots.size()) ItemSlots.emplace_back();
  TReportItem& item = ItemSlots[SlotsInUse++];
  item.BandNo = 0;
  item.Order = ItemCount;
  item.Link = nullptr;
  item.Drawing = nullptr;
  return item;
}

void TVeltoFilter::AddText(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                           std::string_view Text, const TLink* Link) {
  std::int32_t top = HostToMicrons(Y);
  std::int32_t left = HostToMicrons(X);
  const TPageFont& font = PageFont(Font);
  TReportItem& item = NewItem();
  item.ItemType = riText;
  item.Top = top;
  item.Left = left;
  item.Link = Link;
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
  // A new run has no size of its own yet: it is measured.
  const std::int64_t width = item.Unicode.empty() ? font.Metrics->TextWidth(item.Text)
                                                  : TextWidthUtf8(*font.Metrics, item.Unicode);
  PlaceText(item, 0, PixelsToMicrons(width), font.HeightMicrons);
  const TPageEntry entry{SortKey(top, left), static_cast<std::uint32_t>(SlotsInUse - 1)};
  if (KeysInOrder && !Items.empty() && entry.Key < Items.back().Key) KeysInOrder = false;
  Items.push_back(entry);
}

void TVeltoFilter::AddDrawing(TReportItemType Type, const TReportDrawing& Drawing) {
  DrawingStore.push_back(Drawing);
  const TReportDrawing& d = DrawingStore.back();
  TReportItem& item = NewItem();
  item.ItemType = Type;
  item.Drawing = &d;
  item.Left = std::min(d.X1, d.X2);
  item.Top = std::min(d.Y1, d.Y2);
  item.Width = Clamp32(std::abs(static_cast<std::int64_t>(d.X2) - d.X1));
  item.Height = Clamp32(std::abs(static_cast<std::int64_t>(d.Y2) - d.Y1));
  item.TextLeft = item.Left;
  item.TextWidth = item.Width;
  item.TextHeight = item.Height;
  item.Text.clear();
  item.Unicode.clear();
  item.FixedSize = true;
  item.Alignment = taLeftJustify;
  item.Color = clNone;
  item.Font = nullptr;
  const auto slot = static_cast<std::uint32_t>(SlotsInUse - 1);
  // A page drawn as it was drawn takes its drawings among its runs; one sorted into lines keeps
  // them apart, so that they change no line.
  if (Descriptor && Descriptor->Replay == TPageReplay::prAsDrawn) {
    Items.push_back({SortKey(item.Top, item.Left), slot});
  } else {
    DrawingSlots.push_back(slot);
  }
}

namespace {
// A pen width in micrometres; at least 1 µm for any width above 0, so that a hairline is drawn.
std::int32_t PenMicrons(double Width) {
  if (!(Width > 0)) return 0;
  return std::max<std::int32_t>(1, HostToMicrons(Width));
}
}  // namespace

void TVeltoFilter::LineOut(double X1, double Y1, double X2, double Y2, const TPen& Pen) {
  RequirePage("LineOut");
  TReportDrawing d;
  d.X1 = HostToMicrons(X1);
  d.Y1 = HostToMicrons(Y1);
  d.X2 = HostToMicrons(X2);
  d.Y2 = HostToMicrons(Y2);
  d.PenWidth = PenMicrons(Pen.Width);
  d.PenColor = Pen.Color;
  d.PenStyle = Pen.Style;
  if (d.PenWidth == 0 || Pen.Color == clNone) return;  // a line of no width draws nothing
  AddDrawing(riLine, d);
}

void TVeltoFilter::BoxOut(double X, double Y, double Width, double Height, TColor Fill, const TPen& Border) {
  RequirePage("BoxOut");
  TReportDrawing d;
  // A box given with a negative size lies left of or above its corner.
  d.X1 = HostToMicrons(Width < 0 ? X + Width : X);
  d.Y1 = HostToMicrons(Height < 0 ? Y + Height : Y);
  d.X2 = HostToMicrons(Width < 0 ? X : X + Width);
  d.Y2 = HostToMicrons(Height < 0 ? Y : Y + Height);
  d.Fill = Fill;
  d.PenWidth = Border.Color == clNone ? 0 : PenMicrons(Border.Width);
  d.PenColor = Border.Color;
  d.PenStyle = Border.Style;
  if (d.Fill == clNone && d.PenWidth == 0) return;  // neither filled nor framed: nothing to draw
  AddDrawing(riShape, d);
}

void TVeltoFilter::PictureOut(double X, double Y, double Width, double Height, const TPicture& Picture) {
  RequirePage("PictureOut");
  if (Picture.Empty()) return;
  TReportDrawing d;
  d.X1 = HostToMicrons(Width < 0 ? X + Width : X);
  d.Y1 = HostToMicrons(Height < 0 ? Y + Height : Y);
  d.X2 = HostToMicrons(Width < 0 ? X : X + Width);
  d.Y2 = HostToMicrons(Height < 0 ? Y : Y + Height);
  if (d.X1 == d.X2 || d.Y1 == d.Y2) return;  // a picture of no size shows nothing
  d.Picture = Picture;
  AddDrawing(riImage, d);
}

void TVeltoFilter::CalcSize(TReportItem& Item) {
  if (Item.ItemType != riText) return;
  std::int64_t wf = Item.Width;
  // With FixedSize the old width serves as both Wf and Wm and cancels out in PlaceText.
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
  // A font met before on the page at the same address is the same font only while it holds the
  // same value: the caller's font may be a temporary, or one changed between two runs.
  for (std::size_t i = 0; i < PageFontKeys.size(); ++i) {
    if (PageFontKeys[i] != &Font) continue;
    const TPageFont& f = PageFonts[i];
    if (f.Value.Size == Font.Size && f.Value.Color == Font.Color && f.Value.Style == Font.Style &&
        f.Value.Name == Font.Name)
      return f;
  }
  TFont value = Font;
  // A NUL in a name goes as "?", as in texts: fontconfig and every writer's library take C strings.
  const bool nul = std::memchr(Font.Name.data(), 0, Font.Name.size()) != nullptr;
  if (nul || (JobEncoding == TTextEncoding::Windows1252 && !IsAscii(Font.Name))) {
    if (JobEncoding == TTextEncoding::Windows1252) value.Name = Cp1252ToUtf8(Font.Name);
    ReplaceNuls(value.Name);
  }
  // The items point at the job's own copy, one for each value: it lives as long as the job.
  const TFont* itemFont = &*JobFonts.insert(std::move(value)).first;
  Canvas.Font = *itemFont;
  const TFontMetrics& metrics = Canvas.Metrics();
  PageFontKeys[NextPageFont] = &Font;
  TPageFont& entry = PageFonts[NextPageFont];
  entry = {Font, itemFont, &metrics, PixelsToMicrons(metrics.Height())};
  NextPageFont = (NextPageFont + 1) % PageFonts.size();
  return entry;
}

void TVeltoFilter::EndPage() {
  RequirePage("EndPage");
  TExportFilter::EndPage();
  try {
    SavePageToFile();
  } catch (...) {
    AbandonJob();
    JobAbandoned = true;
    throw;
  }
}

void TVeltoFilter::Finish() {
  if (!JobRunning) OutOfOrder("Finish", "call Start first");
  if (PageOpen) OutOfOrder("Finish", "call EndPage first");
  JobRunning = false;
  JobAbandoned = false;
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
  // Text that is not empty needs an open OutFile; StartJob leaves it null for formats with
  // PageFiles.
  if (!S.empty()) OutFile->Write(S);
}

void TVeltoFilter::ProcessBand(TReportBand&) {}
void TVeltoFilter::StartBand() {}
void TVeltoFilter::FinishBand() { ++BandCount; }

void TVeltoFilter::StartPage() {
  ++PageNo;
  // This runs at replay, when the page's items already have their Order, so the next page counts
  // from 1 again.
  ItemCount = 0;
}

void TVeltoFilter::FinishPage() {}

void TVeltoFilter::StartJob() {
  ClearWarnings();
  BandCount = 0;
  PageNo = 0;
  ReleasePage();
  JobFonts.clear();
  OutFile.reset();
  if (!Descriptor || !Descriptor->PageFiles) OutFile = std::make_unique<TFileStream>(FileName);
}

void TVeltoFilter::FinishJob() {
  // Without a job file there is nothing to close or to note as written.
  if (!OutFile) return;
  OutFile->Close();
  OutFile.reset();
  NoteFileWritten(FileName);
}

void TVeltoFilter::AbandonJob() { OutFile.reset(); }

void TVeltoFilter::ReleasePage() {
  PageOpen = false;
  PageFontKeys = {};
  NextPageFont = 0;
  Items.clear();
  SlotsInUse = 0;
  KeysInOrder = true;
  Band.clear();
  DrawingStore.clear();
  LinkStore.clear();
  DrawingSlots.clear();
  Drawings.clear();
  Outline.clear();
}

}  // namespace velto
