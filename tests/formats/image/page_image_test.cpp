#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/units.h"
#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/page_picture.h"
#include "formats/web/html_filter.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/font_metrics.h"
#include "platform/engine/filter_library.h"
#include "registry/velto_options.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::Hex;
using test::ReadFile;
using test::RunJob;
using test::TPage;
using test::TRun;
using test::TTempDir;

// Sets the options of both writers for one test and puts the defaults back afterwards.
struct TOptionsScope {
  TOptionsScope(TPixelFormat Format, bool UseFileName = false) {
    VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = Format;
    VeltoFilters().BMPOptions->UseFileName = VeltoFilters().JPEGOptions->UseFileName = UseFileName;
  }
  ~TOptionsScope() {
    VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
    VeltoFilters().BMPOptions->UseFileName = VeltoFilters().JPEGOptions->UseFileName = false;
  }
};

enum class TWriter { BMP, JPEG };

std::unique_ptr<TVeltoFilter> MakeWriter(TWriter W, const std::string& FileName) {
  if (W == TWriter::BMP) return std::make_unique<TBMPFilter>(FileName);
  return std::make_unique<TJPEGFilter>(FileName);
}

std::uint32_t U32(const std::string& B, std::size_t At) {
  return static_cast<std::uint8_t>(B[At]) | static_cast<std::uint8_t>(B[At + 1]) << 8 |
         static_cast<std::uint8_t>(B[At + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(B[At + 3])) << 24;
}
std::uint32_t U16(const std::string& B, std::size_t At) {
  return static_cast<std::uint8_t>(B[At]) | static_cast<std::uint8_t>(B[At + 1]) << 8;
}
std::uint32_t U16BE(const std::string& B, std::size_t At) {
  return static_cast<std::uint8_t>(B[At]) << 8 | static_cast<std::uint8_t>(B[At + 1]);
}

// A bitmap file of 8 or 24 bits as the writers save it, read back.
struct TBitmapFile {
  explicit TBitmapFile(std::string Path) : Bytes(ReadFile(Path)) {
    EXPECT_EQ(Bytes.substr(0, 2), "BM");
    Width = static_cast<int>(U32(Bytes, 18));
    Height = static_cast<int>(U32(Bytes, 22));
    Bits = static_cast<int>(U16(Bytes, 28));
    Data = U32(Bytes, 10);
  }
  TColor Pixel(int X, int Y) const {
    const std::size_t stride = ((static_cast<std::size_t>(Width) * Bits + 31) / 32) * 4;
    const std::size_t row = Data + stride * static_cast<std::size_t>(Height - 1 - Y);
    std::size_t at = Bits == 8 ? 54 + 4 * static_cast<std::uint8_t>(Bytes[row + X]) : row + 3 * X;
    return static_cast<std::uint8_t>(Bytes[at + 2]) | static_cast<std::uint8_t>(Bytes[at + 1]) << 8 |
           static_cast<std::uint8_t>(Bytes[at]) << 16;
  }
  std::string Bytes;
  int Width = 0, Height = 0, Bits = 0;
  std::size_t Data = 0;
};

// Height and width from the baseline frame header (SOF0) of a JPEG file.
std::pair<int, int> JPEGSize(const std::string& Bytes) {
  const std::size_t sof = Bytes.find(Hex("FF C0"));
  if (Bytes.substr(0, 2) != Hex("FF D8") || sof == std::string::npos) return {-1, -1};
  return {static_cast<int>(U16BE(Bytes, sof + 7)), static_cast<int>(U16BE(Bytes, sof + 5))};
}

int Px(double Host) { return MicronsToPixels(HostToMicrons(Host)); }

TRun TextRun(double X, double Y, std::string Text, TColor Background = clWhite) {
  TRun r;
  r.X = X;
  r.Y = Y;
  r.Text = std::move(Text);
  r.Background = Background;
  return r;
}

// The rectangle the writers give a left-aligned run, from its measured size.
TRect RectOf(const TRun& R) {
  const TFontMetrics& m = GetFontMetrics(R.Font.Name, R.Font.Size, R.Font.Bold(), R.Font.Italic());
  TReportItem item;
  item.Left = HostToMicrons(R.X);
  item.Top = HostToMicrons(R.Y);
  item.Width = PixelsToMicrons(m.TextWidth(R.Text));
  item.Height = PixelsToMicrons(m.Height());
  return RunRect(item);
}

TEST(PageImage, PictureHasThePageSizeAtTheOptionsDepth) {
  struct TCase {
    TWriter Writer;
    const char* Job;
    TPixelFormat Format;
    int Bits;  // in the bitmap file
  };
  const TCase cases[] = {{TWriter::BMP, "a4.bmp", pf8bit, 8},    {TWriter::BMP, "a4.bmp", pf1bit, 1},
                         {TWriter::BMP, "a4.bmp", pf15bit, 16},  {TWriter::BMP, "a4.bmp", pf24bit, 24},
                         {TWriter::BMP, "a4.bmp", pfDevice, 32}, {TWriter::JPEG, "a4.jpg", pf8bit, 0},
                         {TWriter::JPEG, "a4.jpg", pf1bit, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Job) + " " + std::to_string(c.Format));
    TTempDir dir;
    TOptionsScope options(c.Format);
    auto writer = MakeWriter(c.Writer, dir.File(c.Job));
    RunJob(*writer, {{TextRun(100, 100, "A4")}});
    const std::string page =
        dir.File(std::string("IMG0001") + std::filesystem::path(c.Job).extension().string());
    if (c.Writer == TWriter::BMP) {
      TBitmapFile file(page);
      EXPECT_EQ(file.Width, 793);
      EXPECT_EQ(file.Height, 1122);
      EXPECT_EQ(file.Bits, c.Bits);
      EXPECT_EQ(file.Bytes.size(), U32(file.Bytes, 2));
    } else {
      EXPECT_EQ(JPEGSize(ReadFile(page)), std::make_pair(793, 1122));
    }
  }
  // Letter size, 2159 x 2794 tenths of a millimetre.
  TTempDir dir;
  TBMPFilter writer(dir.File("letter.bmp"));
  RunJob(writer, {{TextRun(100, 100, "Letter")}}, 2159, 2794);
  TBitmapFile file(dir.File("IMG0001.bmp"));
  EXPECT_EQ(file.Width, MicronsToPixels(HostToMicrons(2159)));
  EXPECT_EQ(file.Height, MicronsToPixels(HostToMicrons(2794)));
}

TEST(PageImage, PageFileNames) {
  struct TCase {
    const char* Job;
    std::int32_t Page;
    bool UseFileName;
    const char* Expected;
  };
  const TCase cases[] = {
      {"/out/Sales.bmp", 1, false, "/out/IMG0001.bmp"},
      {"/out/Sales.bmp", 1, true, "/out/Sales0001.bmp"},
      {"/out/Sales.jpg", 12, true, "/out/Sales0012.jpg"},
      {"/out/Sales.jpg", 12345, true, "/out/Sales12345.jpg"},
      {"/out/Sales.jpg", 12345, false, "/out/IMG12345.jpg"},
      {"/out/Sales", 1, false, "/out/IMG0001"},
      {"/out/x.dir/Sales", 2, false, "/out/x.dir/IMG0002"},  // a dot in a folder starts no extension
      {"/out/Sales.final.JPEG", 3, true, "/out/Sales.final0003.JPEG"},
      {"Sales.bmp", 1, false, "IMG0001.bmp"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PicturePageFileName(c.Job, c.Page, c.UseFileName), c.Expected) << c.Job << " " << c.Page;
}

TEST(PageImage, FileTypeFollowsTheWriterAndTheJobFileExtension) {
  struct TCase {
    TWriter Writer;
    const char* Job;
    const char* PageFile;  // empty: nothing is saved
    const char* Magic;
  };
  const TCase cases[] = {
      {TWriter::BMP, "Sales.BMP", "IMG0001.BMP", "42 4D"},
      {TWriter::BMP, "Sales.bmp", "IMG0001.bmp", "42 4D"},
      {TWriter::BMP, "Sales.jpeg", "IMG0001.jpeg", "FF D8"},
      {TWriter::BMP, "Sales.Jpg", "IMG0001.Jpg", "FF D8"},
      {TWriter::BMP, "Sales.txt", "", ""},
      {TWriter::BMP, "Sales", "", ""},
      {TWriter::JPEG, "Sales.bmp", "IMG0001.bmp", "FF D8"},
      {TWriter::JPEG, "Sales.jpg", "IMG0001.jpg", "FF D8"},
      {TWriter::JPEG, "Sales", "IMG0001", "FF D8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Writer == TWriter::BMP ? "bitmap writer, " : "JPEG writer, ") + c.Job);
    TTempDir dir;
    auto writer = MakeWriter(c.Writer, dir.File(c.Job));
    RunJob(*writer, {{TextRun(100, 100, "Sales")}});
    const std::string page = c.PageFile;
    EXPECT_EQ(dir.Files(), page.empty() ? std::vector<std::string>{} : std::vector<std::string>{page});
    EXPECT_EQ(writer->WrittenFiles(),
              page.empty() ? std::vector<std::string>{} : std::vector<std::string>{dir.File(page)});
    if (!page.empty()) {
      EXPECT_EQ(ReadFile(dir.File(page)).substr(0, 2), Hex(c.Magic));
    }
  }
}

TEST(PageImage, PagesWithoutRunsGetNoFileAndTheJobFileGoes) {
  for (TWriter w : {TWriter::BMP, TWriter::JPEG}) {
    TTempDir dir;
    auto writer = MakeWriter(w, dir.File("Sales.bmp"));
    RunJob(*writer, {{TextRun(100, 100, "one")}, {}, {TextRun(100, 100, "three")}});
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"IMG0001.bmp", "IMG0002.bmp"}));
    EXPECT_EQ(writer->WrittenFiles(),
              (std::vector<std::string>{dir.File("IMG0001.bmp"), dir.File("IMG0002.bmp")}));
  }
  // Named after the job file.
  TTempDir dir;
  TOptionsScope options(pf8bit, true);
  TBMPFilter writer(dir.File("Sales.bmp"));
  RunJob(writer, {{TextRun(100, 100, "one")}, {TextRun(100, 100, "two")}});
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"Sales0001.bmp", "Sales0002.bmp"}));
}

TEST(PageImage, RunTextFormatFlags) {
  EXPECT_EQ(RunTextFormat(taLeftJustify), 0x0870u);
  EXPECT_EQ(RunTextFormat(taRightJustify), 0x0872u);
  EXPECT_EQ(RunTextFormat(taCenter), 0x0871u);
}

TEST(PageImage, BackgroundBoxAndGlyphsInTheirColours) {
  for (TPixelFormat format : {pf24bit, pf8bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TTempDir dir;
    TOptionsScope options(format);
    TRun total = TextRun(100, 100, "Total", clYellow);
    total.Font.Size = 12;
    total.Font.Color = clRed;
    TBMPFilter writer(dir.File("box.bmp"));
    RunJob(writer, {{total}});
    TBitmapFile file(dir.File("IMG0001.bmp"));
    const TRect rect = RectOf(total);
    ASSERT_EQ(rect.Left, Px(100));
    int red = 0, yellow = 0;
    for (int y = rect.Top - 3; y < rect.Bottom + 3; ++y)
      for (int x = rect.Left - 3; x < rect.Right + 3; ++x) {
        const TColor c = file.Pixel(x, y);
        if (x < rect.Left || x >= rect.Right || y < rect.Top || y >= rect.Bottom) {
          ASSERT_EQ(c, clWhite) << x << "," << y;
          continue;
        }
        ASSERT_EQ(c & 0xFF, 0xFFu) << x << "," << y;  // red, yellow or a blend of the two
        ASSERT_EQ(c >> 16, 0u) << x << "," << y;
        red += c == clRed;
        yellow += c == clYellow;
      }
    EXPECT_GT(red, 20);
    EXPECT_GT(yellow, (rect.Right - rect.Left) * (rect.Bottom - rect.Top) / 2);
  }
}

TEST(PageImage, LaterRunsPaintOverEarlierOnes) {
  // Runs of spaces: only their background boxes show.
  struct TCase {
    double FirstX, SecondX;
  };
  for (const TCase& c : {TCase{300, 250}, TCase{250, 300}}) {
    SCOPED_TRACE(c.FirstX);
    TTempDir dir;
    TOptionsScope options(pf24bit);
    TRun first = TextRun(c.FirstX, 200, "          ", clBlue),
         second = TextRun(c.SecondX, 200, "          ", clYellow);
    TBMPFilter writer(dir.File("order.bmp"));
    RunJob(writer, {{first, second}});
    TBitmapFile file(dir.File("IMG0001.bmp"));
    const TRect a = RectOf(first), b = RectOf(second);
    const int overlapLeft = std::max(a.Left, b.Left), overlapRight = std::min(a.Right, b.Right);
    ASSERT_LT(overlapLeft, overlapRight);
    const int y = a.Top + 2;
    for (int x = overlapLeft; x < overlapRight; ++x) EXPECT_EQ(file.Pixel(x, y), clYellow) << x;
    const int onlyFirst = c.FirstX > c.SecondX ? a.Right - 1 : a.Left;
    EXPECT_EQ(file.Pixel(onlyFirst, y), clBlue);
  }
}

TEST(PageImage, WhiteRunsKeepWhatLiesBelowThem) {
  TTempDir dir;
  TOptionsScope options(pf24bit);
  TRun box = TextRun(100, 100, "                    ", clYellow);
  TRun blue = TextRun(1000, 500, "blue", clBlue);  // leaves a blue brush behind unless it is cleared
  TRun text = TextRun(100, 100, "xox");
  TRun system = TextRun(100, 100, "x", clWindow);  // a system colour is not taken for white
  TBMPFilter writer(dir.File("white.bmp"));
  RunJob(writer, {{box, blue, text}, {box, system}});
  TBitmapFile page1(dir.File("IMG0001.bmp"));
  const TRect r = RectOf(box), t = RectOf(text);
  int ink = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const TColor c = page1.Pixel(x, y);
      ASSERT_EQ(c >> 16, 0u) << x << "," << y;  // yellow, black or a blend: neither white nor blue
      ink += c != clYellow && x < t.Right;
    }
  EXPECT_GT(ink, 10);
  TBitmapFile page2(dir.File("IMG0002.bmp"));
  EXPECT_EQ(page2.Pixel(r.Left, r.Top), clWhite);  // the window colour resolves to white
  EXPECT_EQ(page2.Pixel(r.Right - 1, r.Top), clYellow);
}

TEST(PageImage, AFileInTheWayGivesFileErrorWithItsFullName) {
  for (TWriter w : {TWriter::BMP, TWriter::JPEG}) {
    TTempDir dir;
    // A folder where the page file should go: it cannot be replaced, even by root.
    const std::string page = dir.File("IMG0001.bmp");
    std::filesystem::create_directory(page);
    auto writer = MakeWriter(w, dir.File("Sales.bmp"));
    TFont font;
    writer->Start(2100, 2970, font);
    writer->NewPage();
    writer->TextOut(100, 100, font, clWhite, taLeftJustify, "Sales");
    try {
      writer->EndPage();
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
      EXPECT_EQ(std::string(e.what()), "File Error: " + page);
      try {
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "no cause kept";
      } catch (const Exception& cause) {
        EXPECT_NE(std::string(cause.what()).find(page), std::string::npos) << cause.what();
      }
    }
    writer->Finish();
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"IMG0001.bmp"});
    EXPECT_TRUE(writer->WrittenFiles().empty());
  }
}

TEST(PageImage, WritersJoinTheRegistryInTheirSlots) {
  const auto& filters = QRExportFilterLibrary.Filters();
  auto at = [&](const TQRExportFilterClass& c) {
    return std::find(filters.begin(), filters.end(), &c) - filters.begin();
  };
  const auto bmp = at(FilterClassOf<TBMPFilter>()), jpeg = at(FilterClassOf<TJPEGFilter>());
  ASSERT_LT(bmp, static_cast<std::ptrdiff_t>(filters.size()));
  EXPECT_EQ(jpeg, bmp + 1);
  EXPECT_LT(jpeg, at(FilterClassOf<THTMLFilter>()));
  EXPECT_EQ(QRExportFilterLibrary.FindByName("Bitmap File"), &FilterClassOf<TBMPFilter>());
  EXPECT_EQ(QRExportFilterLibrary.FindByExtension("JPG"), &FilterClassOf<TJPEGFilter>());

  struct TCase {
    TVeltoFilterOptions* Options;
    const TQRExportFilterClass* Class;
  };
  for (const TCase& c : {TCase{VeltoFilters().BMPOptions, &FilterClassOf<TBMPFilter>()},
                         TCase{VeltoFilters().JPEGOptions, &FilterClassOf<TJPEGFilter>()}}) {
    c.Options->SetVisible(false);
    EXPECT_FALSE(QRExportFilterLibrary.Contains(*c.Class));
    c.Options->SetVisible(true);
    EXPECT_TRUE(QRExportFilterLibrary.Contains(*c.Class));
  }
}

}  // namespace
}  // namespace velto
