#include "core/velto_filter.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/number_format.h"
#include "core/units.h"

namespace velto {

namespace {
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

namespace {
constexpr std::int32_t PlainKeyLimit = 99999999;  // the largest half written in exactly eight digits

bool PlainHalf(std::int32_t V) { return V >= 0 && V <= PlainKeyLimit; }

// Writes First and Second, each at least eight digits, zero-padded; returns the length.
std::uint8_t WriteKey(char* Out, std::int32_t First, std::int32_t Second) {
  // Each half is at most a sign and ten digits.
  char* p = Out;
  auto put = [&p](std::int32_t v) {
    std::int64_t w = v;
    if (w < 0) {
      *p++ = '-';
      w = -w;
    }
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + w % 10);
      w /= 10;
    } while (w > 0);
    for (int i = n; i < 8; ++i) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
  };
  put(First);
  put(Second);
  return static_cast<std::uint8_t>(p - Out);
}
}  // namespace

void TVeltoFilter::TSortKey::Set(std::int32_t First, std::int32_t Second) {
  Plain = PlainHalf(First) && PlainHalf(Second);
  if (Plain) {
    Number = static_cast<std::uint64_t>(First) << 32 | static_cast<std::uint32_t>(Second);
    Length = 0;
    return;
  }
  Length = WriteKey(Chars.data(), First, Second);
}

void TVeltoFilter::TSortKey::Fill() {
  if (Plain && Length == 0)
    Length = WriteKey(Chars.data(), static_cast<std::int32_t>(Number >> 32),
                      static_cast<std::int32_t>(Number & 0xFFFFFFFF));
}

std::string TVeltoFilter::CaptureKey(std::int32_t Top, std::int32_t Left) {
  TSortKey key;
  key.Set(Top, Left);
  key.Fill();
  return std::string(key.View());
}

void TVeltoFilter::Start(std::int32_t PaperWidth, std::int32_t PaperHeight, const TFont& Font) {
  TQRExportFilter::Start(PaperWidth, PaperHeight, Font);
  GroupLines = true;
  Buffer = std::make_unique<TMemoryStream>();
  PageWidth = HostToMicrons(PaperWidth);
  PageHeight = HostToMicrons(PaperHeight);
  Written.clear();
  StartJob();
}

void TVeltoFilter::NewPage() {
  HasItems = true;
  Items.clear();
  ItemStore.clear();
  PageFonts = {};
  NextPageFont = 0;
  TQRExportFilter::NewPage();
}

void TVeltoFilter::TextOut(double X, double Y, const TFont& Font, TColor BGColor, TAlignment Alignment,
                           std::string_view Text) {
  // The engine only draws between NewPage and EndPage; a run outside a page has nowhere to go.
  if (!HasItems) return;
  std::int32_t top = HostToMicrons(Y);
  std::int32_t left = HostToMicrons(X);
  ++ItemCount;
  TReportItem& item = ItemStore.emplace_back();
  item.ItemType = riText;
  item.Top = top;
  item.Left = left;
  item.Text.assign(Text);
  item.Font = &Font;
  item.Color = BGColor;
  item.Alignment = Alignment;
  item.FixedSize = false;
  item.Order = ItemCount;
  try {
    RunMetrics = &PageFontMetrics(Font);
    CalcSize(item);
    RunMetrics = nullptr;
  } catch (...) {
    RunMetrics = nullptr;
    ItemStore.pop_back();
    throw;
  }
  TPageEntry& entry = Items.emplace_back();
  entry.Key.Set(item.Top, item.Left);
  entry.Index = static_cast<std::uint32_t>(ItemStore.size() - 1);
}

void TVeltoFilter::CalcSize(TReportItem& Item) {
  if (Item.ItemType != riText) return;
  std::int64_t l = Item.Left;
  std::int64_t wf = Item.Width;
  std::int64_t hf = Item.Height;
  std::int64_t wm = wf;
  std::int64_t hm = hf;
  if (!Item.FixedSize) {
    const TFontMetrics* metrics = RunMetrics;
    if (!metrics) {
      Canvas.Font = *Item.Font;
      metrics = &Canvas.Metrics();
    }
    wm = PixelsToMicrons(metrics->TextWidth(Item.Text));
    hm = PixelsToMicrons(metrics->Height());
  }
  std::int64_t textLeft;
  switch (Item.Alignment) {
    case taRightJustify:
      textLeft = l + wf - wm - 2000;
      break;
    case taCenter:
      textLeft = l + wf / 2 - wm / 2;  // each halving truncates toward zero
      break;
    default:
      textLeft = l;
  }
  Item.Width = Clamp32(wm);
  Item.Height = Clamp32(hm);
  Item.TextLeft = Clamp32(textLeft);
  Item.TextWidth = Item.Width;
  Item.TextHeight = Item.Height;
}

const TFontMetrics& TVeltoFilter::PageFontMetrics(const TFont& Font) {
  for (const TPageFont& f : PageFonts)
    if (f.Font == &Font) return *f.Metrics;
  Canvas.Font = Font;
  TPageFont& entry = PageFonts[NextPageFont];
  entry = {&Font, &Canvas.Metrics()};
  NextPageFont = (NextPageFont + 1) % PageFonts.size();
  return *entry.Metrics;
}

void TVeltoFilter::EndPage() {
  TQRExportFilter::EndPage();
  if (HasItems) SavePageToFile();
}

void TVeltoFilter::Finish() {
  FinishJob();
  Buffer.reset();
  TQRExportFilter::Finish();
}

void TVeltoFilter::Write(std::string_view S) {
  if (!S.empty()) OutFile->Write(S);
}

void TVeltoFilter::Stream(std::string_view S) {
  if (!S.empty()) Buffer->Write(S);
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
  BandCount = 0;
  PageNo = 0;
  ReleasePage();
  OutFile.reset();
  OutFile = std::make_unique<TFileStream>(FileName);
}

void TVeltoFilter::FinishJob() {
  if (!OutFile) return;
  OutFile->Close();
  OutFile.reset();
  NoteFileWritten(FileName);
}

void TVeltoFilter::NoteFileWritten(const std::string& Name) {
  if (OnFileWritten)
    OnFileWritten(Name);
  else
    Written.push_back(Name);
}

void TVeltoFilter::RemoveJobFile() {
  // A job file that names a device (/dev/null) is not the job's own file: deleting it would remove
  // the device for everyone when the program runs as root.
  std::error_code ec;
  if (std::filesystem::status(FileName, ec).type() == std::filesystem::file_type::regular)
    DeleteFile(FileName);
  std::erase(Written, FileName);
}

void TVeltoFilter::FinishJobRemovingEmptyFile() {
  if (!OutFile || OutFile->Size() != 0) {
    TVeltoFilter::FinishJob();
    return;
  }
  // The job file stayed empty: closed, never reported as written, and deleted.
  OutFile->Close();
  OutFile.reset();
  RemoveJobFile();
}

void TVeltoFilter::ReleasePage() {
  HasItems = false;
  PageFonts = {};
  NextPageFont = 0;
  Items.clear();
  ItemStore.clear();
  Band.clear();
}

}  // namespace velto
