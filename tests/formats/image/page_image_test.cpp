#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/text_encoding.h"
#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/page_picture.h"
#include "formats/image/png_filter.h"
#include "formats/web/html_filter.h"
#include "platform/classlib/codepage.h"
#include "platform/classlib/units.h"
#include "support/png_file.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/filter_library.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::Hex;
using test::ReadFile;
using test::RunJob;
using test::TPage;
using test::TRun;
using test::TTempDir;

// Sets the options of the three writers for one test and puts the defaults back afterwards.
struct TOptionsScope {
  TOptionsScope(TPixelFormat Format, bool UseFileName = false) {
    VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat =
        VeltoFilters().PNGOptions->PixelFormat = Format;
    VeltoFilters().BMPOptions->UseFileName = VeltoFilters().JPEGOptions->UseFileName =
        VeltoFilters().PNGOptions->UseFileName = UseFileName;
  }
  ~TOptionsScope() {
    // The writers' defaults.
    VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
    VeltoFilters().PNGOptions->PixelFormat = pf24bit;
    VeltoFilters().BMPOptions->UseFileName = VeltoFilters().JPEGOptions->UseFileName =
        VeltoFilters().PNGOptions->UseFileName = false;
  }
};

enum class TWriter { BMP, JPEG, PNG };

std::unique_ptr<TVeltoFilter> MakeWriter(TWriter W, const std::string& FileName) {
  if (W == TWriter::BMP) return std::make_unique<TBMPFilter>(FileName);
  if (W == TWriter::PNG) return std::make_unique<TPNGFilter>(FileName);
  return std::make_unique<TJPEGFilter>(FileName);
}

const char* WriterName(TWriter W) {
  return W == TWriter::BMP ? "bitmap" : W == TWriter::PNG ? "PNG" : "JPEG";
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

TRun TextRun(double X, double Y, std::string Text, TColor Background = clWhite,
             TAlignment Alignment = taLeftJustify) {
  TRun r;
  r.X = X;
  r.Y = Y;
  r.Text = std::move(Text);
  r.Background = Background;
  r.Alignment = Alignment;
  return r;
}

// R as the capture measures and places it. The item refers to R's font.
TReportItem Captured(const TRun& R) {
  TReportItem item;
  item.Left = HostToMicrons(R.X);
  item.Top = HostToMicrons(R.Y);
  item.Text = R.Text;
  item.Font = &R.Font;
  item.Alignment = R.Alignment;
  item.Color = R.Background;
  TBMPFilter("unused.bmp").CalcSize(item);
  return item;
}

// The rectangle the writers give a run.
TRect RectOf(const TRun& R) { return RunRect(Captured(R)); }

// An A4 picture of 24 bits with the run drawn by the canvas into Rect, in the run's font and, when
// it is not white, on its background.
std::unique_ptr<TBitmap> DrawnAlone(const TRun& R, const TRect& Rect, std::uint32_t Format) {
  auto b = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), pf24bit);
  b->Canvas.Font = R.Font;
  b->Canvas.Brush.Style = TBrushStyle::bsClear;
  if (R.Background != clWhite) {
    b->Canvas.Brush.Color = R.Background;
    b->Canvas.Brush.Style = TBrushStyle::bsSolid;
  }
  b->Canvas.DrawText(R.Text, Rect, Format);
  return b;
}

// The page picture of R alone through the bitmap writer, at 24 bits.
TBitmapFile WrittenAlone(const TTempDir& Dir, const TRun& R) {
  TOptionsScope options(pf24bit);
  TBMPFilter writer(Dir.File("alone.bmp"));
  RunJob(writer, {{R}});
  return TBitmapFile(Dir.File("IMG0001.bmp"));
}

// The pixels at which File and Picture differ.
std::vector<std::pair<int, int>> Differences(const TBitmapFile& File, const TBitmap& Picture) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < Picture.Height(); ++y)
    for (int x = 0; x < Picture.Width(); ++x)
      if (File.Pixel(x, y) != Picture.Pixel(x, y)) out.emplace_back(x, y);
  return out;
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

TEST(PageImage, PNGPagesAtEveryDepth) {
  for (const test::TPNGLayout& c : test::PNGLayouts) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TTempDir dir;
    TOptionsScope options(c.Format);
    TPNGFilter writer(dir.File("a4.png"));
    RunJob(writer, {{TextRun(100, 100, "    A4", clYellow)}});  // spaces: a box without ink
    const std::string bytes = ReadFile(dir.File("IMG0001.png"));
    const test::TPNGFile png = test::ReadPNG(bytes);
    EXPECT_TRUE(png.Signature);
    ASSERT_GE(png.Chunks.size(), 4u);
    EXPECT_EQ(png.Chunks.front().Type, "IHDR");
    EXPECT_EQ(png.Chunks.front().Data.size(), 13u);
    EXPECT_EQ(png.Width, 793u);
    EXPECT_EQ(png.Height, 1122u);
    EXPECT_EQ(png.ColourType, c.ColourType);
    EXPECT_EQ(png.BitDepth, c.BitDepth);
    EXPECT_EQ(png.Interlace, 0);
    // At 8 bits the palette is the page's own: the paper, the run's box and its ink first, then
    // the ink's edges.
    if (c.Format == pf8bit) {
      ASSERT_GE(png.Palette.size(), 3u);
      EXPECT_LE(png.Palette.size(), 256u);
      EXPECT_EQ(std::vector<TColor>(png.Palette.begin(), png.Palette.begin() + 3),
                (std::vector<TColor>{clWhite, clYellow, clBlack}));
    } else
      EXPECT_EQ(png.Palette.size(), c.PaletteEntries);
    EXPECT_EQ(png.Chunks[1].Type, c.PaletteEntries ? "PLTE" : "pHYs");
    EXPECT_EQ(bytes.substr(bytes.size() - 12), Hex("00 00 00 00 49 45 4E 44 AE 42 60 82"));  // IEND
    for (const auto& chunk : png.Chunks) EXPECT_TRUE(chunk.CrcGood) << chunk.Type;
    ASSERT_EQ(png.Error, "");
    // The page is white but for the run, whose box is yellow where yellow can be held.
    EXPECT_EQ(png.Pixel(0, 0), clWhite);
    EXPECT_EQ(png.Pixel(Px(100) + 3, Px(100) + 2), c.Format == pf1bit ? clWhite : clYellow);
  }
}

TEST(PageImage, PaperOfLessThanAPixelGivesAPictureOfOne) {
  // No reader opens a bitmap of 0 x 0 pixels (ImageInterop reads these with Pillow), and libjpeg
  // writes no JPEG image of them.
  struct TCase {
    std::int32_t Width, Height;  // tenths of a millimetre
    int Pixels[2];
  } cases[] = {
      {1, 1, {1, 1}},       // 0.38 pixels each way
      {2, 2100, {1, 793}},  // 0.76 pixels wide
      {2100, 2, {793, 1}},  // 0.76 pixels high
      {3, 3, {1, 1}},       // 1.1 pixels
      {6, 6, {2, 2}},       // 2.3 pixels
  };
  for (const TCase& c : cases)
    for (TWriter w : {TWriter::BMP, TWriter::JPEG, TWriter::PNG}) {
      SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " " + WriterName(w));
      TTempDir dir;
      const std::string ext = w == TWriter::BMP ? ".bmp" : w == TWriter::PNG ? ".png" : ".jpg";
      auto writer = MakeWriter(w, dir.File("small" + ext));
      RunJob(*writer, {{TextRun(0, 0, "x")}}, c.Width, c.Height);
      const std::string page = dir.File("IMG0001" + ext);
      ASSERT_EQ(writer->WrittenFiles(), std::vector<std::string>{page});
      if (w == TWriter::BMP) {
        TBitmapFile file(page);
        EXPECT_EQ(std::make_pair(file.Width, file.Height), std::make_pair(c.Pixels[0], c.Pixels[1]));
        EXPECT_EQ(file.Bytes.size(), U32(file.Bytes, 2));
      } else if (w == TWriter::PNG) {
        const test::TPNGFile png = test::ReadPNG(ReadFile(page));
        EXPECT_EQ(
            std::make_pair(png.Width, png.Height),
            std::make_pair(static_cast<std::uint32_t>(c.Pixels[0]), static_cast<std::uint32_t>(c.Pixels[1])));
      } else {
        EXPECT_EQ(JPEGSize(ReadFile(page)), std::make_pair(c.Pixels[0], c.Pixels[1]));
      }
    }
}

TEST(PageImage, APictureThatCannotBeMadeNamesItsFile) {
  // Paper 200 m high: 755905 pixels, more than a picture may have.
  struct TCase {
    TWriter Writer;
    const char* Job;
    bool UseFileName;
    const char* Page;
  } cases[] = {
      {TWriter::BMP, "Sales.bmp", false, "IMG0001.bmp"},
      {TWriter::BMP, "Sales.bmp", true, "Sales0001.bmp"},
      {TWriter::JPEG, "Sales.jpg", false, "IMG0001.jpg"},
      {TWriter::PNG, "Sales.png", true, "Sales0001.png"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Page);
    TTempDir dir;
    TOptionsScope options(pf8bit, c.UseFileName);
    auto writer = MakeWriter(c.Writer, dir.File(c.Job));
    TFont font;
    writer->Start(2100, 2000000, font);
    writer->NewPage();
    writer->TextOut(100, 100, font, clWhite, taLeftJustify, "Sales");
    try {
      writer->EndPage();
      ADD_FAILURE() << "no error";
    } catch (const EPrinter& e) {
      EXPECT_EQ(std::string(e.what()),
                "File Error: " + dir.File(c.Page) +
                    ": Cannot make a bitmap of 793 x 755905 pixels: a side may have at most 32767 pixels");
      EXPECT_THROW(std::rethrow_if_nested(e), Exception);  // the cause kept
    }
    writer->Finish();
    EXPECT_TRUE(dir.Files().empty());  // no page file, and the empty job file gone
    EXPECT_TRUE(writer->WrittenFiles().empty());
  }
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
      {TWriter::PNG, "Sales.png", "IMG0001.png", "89 50 4E 47 0D 0A 1A 0A"},
      {TWriter::PNG, "Sales.PNG", "IMG0001.PNG", "89 50 4E 47 0D 0A 1A 0A"},
      {TWriter::PNG, "Sales.bmp", "IMG0001.bmp", "89 50 4E 47 0D 0A 1A 0A"},
      {TWriter::PNG, "Sales", "IMG0001", "89 50 4E 47 0D 0A 1A 0A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(WriterName(c.Writer)) + " writer, " + c.Job);
    TTempDir dir;
    auto writer = MakeWriter(c.Writer, dir.File(c.Job));
    RunJob(*writer, {{TextRun(100, 100, "Sales")}});
    const std::string page = c.PageFile;
    EXPECT_EQ(dir.Files(), page.empty() ? std::vector<std::string>{} : std::vector<std::string>{page});
    EXPECT_EQ(writer->WrittenFiles(),
              page.empty() ? std::vector<std::string>{} : std::vector<std::string>{dir.File(page)});
    if (!page.empty()) {
      const std::string magic = Hex(c.Magic);
      EXPECT_EQ(ReadFile(dir.File(page)).substr(0, magic.size()), magic);
    }
  }
}

TEST(PageImage, PagesWithoutRunsGetNoFileAndTheJobFileGoes) {
  for (TWriter w : {TWriter::BMP, TWriter::JPEG, TWriter::PNG}) {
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

TEST(PageImage, RunTextFlags) {
  // No prefix, tabs expanded, one line, word break, no clipping; left-aligned for every run.
  EXPECT_EQ(RunTextFlags(), 0x0970u);
}

TEST(PageImage, RunRectIsTheBoxOfTheTextWhereItStarts) {
  // Captured sizes come from whole pixels, which MicronsToPixels gives back one short.
  ASSERT_EQ(PixelsToMicrons(15), 3968);
  ASSERT_EQ(MicronsToPixels(3968), 14);
  struct TCase {
    const char* Name;
    std::int32_t Left, TextLeft, Top, Width, Height;  // µm
    TRect Expected;
  };
  const TCase cases[] = {
      // 33 x 15 pixels of text from its anchor.
      {"left", 10000, 10000, 10000, PixelsToMicrons(33), 3968, {37, 37, 70, 52}},
      // 45 pixels ending 2 mm left of an anchor at 209 mm: the amount column of an A4 page.
      {"right", 209000, 195094, 40000, PixelsToMicrons(45), 3968, {737, 151, 782, 166}},
      // 33 pixels centred on 105 mm.
      {"centred", 105000, 100635, 10000, PixelsToMicrons(33), 3968, {380, 37, 413, 52}},
      // Right-aligned near the left edge: the text starts left of the paper.
      {"before the paper", 1000, -14229, 0, PixelsToMicrons(50), 3968, {-53, 0, -3, 15}},
      {"empty", 10000, 10000, 10000, 0, 3968, {37, 37, 37, 52}},
  };
  for (const TCase& c : cases) {
    TReportItem item;
    item.Left = c.Left;
    item.TextLeft = c.TextLeft;
    item.Top = c.Top;
    item.Width = c.Width;
    item.Height = c.Height;
    EXPECT_EQ(RunRect(item), c.Expected) << c.Name;
  }
  // Every measured size converts back to the pixels it was measured from.
  for (std::int32_t p = 0; p <= 40000; ++p) ASSERT_EQ(PixelsOf(PixelsToMicrons(p)), p) << p;
  EXPECT_EQ(PixelsOf(PixelsToMicrons(13) + 1), 14);  // a length between two pixel sizes rounds up
}

TEST(PageImage, EveryRunIsDrawnWholeFromWhereItsTextStarts) {
  TFont italic = test::MakeFont("Times New Roman", 11, {TFontStyle::fsItalic});
  TFont underlined = test::MakeFont("Arial", 10, {TFontStyle::fsUnderline});
  TRun jumping = TextRun(1050, 260, "Jumping quotas, gauged yearly", clWhite, taCenter);
  jumping.Font = italic;  // glyphs reaching beyond their cells at both ends
  TRun total = TextRun(2090, 830, "Total due: € 4,653.50", clYellow, taRightJustify);
  total.Font = underlined;
  const TRun cases[] = {
      TextRun(100, 100, "Sales figures, gypsy quips", clWhite),
      TextRun(1200, 400, "Qty", clNavy, taRightJustify),
      TextRun(2090, 470, "€ 3,112.00", clYellow, taRightJustify),
      TextRun(1900, 1000, "Approved", clWhite, taCenter),
      jumping,
      total,
      // At the paper's right edge: the text ends 2 mm inside it.
      TextRun(2100, 1200, "Invoice 2026/1042-gy", clYellow, taRightJustify),
      // Across the paper's right edge: what lies on the paper is drawn.
      TextRun(2050, 1300, "Overrunning", clYellow),
      // Centred on the paper's left edge and right-aligned before it.
      TextRun(0, 1400, "Edge", clYellow, taCenter),
      TextRun(100, 1500, "Before", clYellow, taRightJustify),
      // Descenders at the paper's foot.
      TextRun(1050, 2920, "Page 1 of 1 - jolly gypsy quips", clWhite, taCenter),
  };
  for (const TRun& run : cases) {
    SCOPED_TRACE(run.Text);
    TTempDir dir;
    const TBitmapFile file = WrittenAlone(dir, run);
    const TReportItem item = Captured(run);
    const TRect box = RunRect(item);
    ASSERT_EQ(box.Left, MicronsToPixels(item.TextLeft));
    // The same text drawn from the box's top left corner with nothing clipped but by the paper.
    const auto whole = DrawnAlone(run, TRect{box.Left, box.Top, 100000, 100000},
                                  DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE | DT_NOCLIP);
    const auto diff = Differences(file, *whole);
    EXPECT_TRUE(diff.empty()) << diff.size() << " pixels differ, the first at " << diff[0].first << ","
                              << diff[0].second;
    if (run.Background == clWhite) continue;
    // The background box is the box of the text, as far as it lies on the paper.
    int left = file.Width, top = file.Height, right = -1, bottom = -1;
    for (int y = 0; y < file.Height; ++y)
      for (int x = 0; x < file.Width; ++x)
        if (file.Pixel(x, y) != clWhite)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
          bottom = std::max(bottom, y);
    EXPECT_EQ((TRect{left, top, right + 1, bottom + 1}),
              (TRect{std::max(box.Left, 0), box.Top, std::min(box.Right, file.Width), box.Bottom}));
    EXPECT_EQ(file.Pixel(std::max(box.Left, 0), box.Bottom - 1), run.Background);
    EXPECT_EQ(file.Pixel(std::min(box.Right, file.Width) - 1, box.Bottom - 1), run.Background);
  }
  // The run at the paper's right edge ends 2 mm before it: 7 pixels.
  const TRect edge = RectOf(cases[6]);
  EXPECT_EQ(edge.Right, 793 - 7);
}

// The bytes of every page file of Pages through Writer at Format, in the order written.
std::vector<std::string> PageFiles(TWriter Writer, const std::vector<TPage>& Pages, TPixelFormat Format) {
  TOptionsScope options(Format);
  TTempDir dir;
  auto writer = MakeWriter(Writer, dir.File(Writer == TWriter::BMP ? "job.bmp" : "job.jpg"));
  RunJob(*writer, Pages);
  std::vector<std::string> files;
  for (const std::string& f : writer->WrittenFiles()) files.push_back(ReadFile(f));
  return files;
}

TEST(PageImage, DefaultDepthsKeepThePagesColours) {
  const TColor lightBlue = RGB(0xD9, 0xE1, 0xF2), navy = RGB(0x1F, 0x38, 0x64);
  TRun heading = TextRun(100, 100, "Quarterly statement", lightBlue);
  heading.Font.Color = navy;
  TRun banner = TextRun(100, 200, "Total 1,234.50", navy);
  banner.Font.Color = lightBlue;
  const std::vector<TPage> pages = {{heading, banner}};
  {
    // A PNG page is true colour unless a depth is asked for: IHDR colour type 2 (RGB), 8 bits a
    // sample, no palette.
    TTempDir dir;
    TPNGFilter writer(dir.File("a4.png"));
    RunJob(writer, pages);
    const test::TPNGFile png = test::ReadPNG(ReadFile(dir.File("IMG0001.png")));
    EXPECT_EQ(png.ColourType, 2);
    EXPECT_EQ(png.BitDepth, 8);
    EXPECT_TRUE(png.Palette.empty());
    ASSERT_EQ(png.Error, "");
    EXPECT_EQ(png.Pixel(Px(100) + 1, Px(100) + 1), lightBlue);
    EXPECT_EQ(png.Pixel(Px(100) + 1, Px(200) + 1), navy);
  }
  // A JPEG image has no palette: at 8 bits (the default) it is compressed from the page's own
  // colours, the same bytes as at 24.
  EXPECT_TRUE(PageFiles(TWriter::JPEG, pages, pf8bit) == PageFiles(TWriter::JPEG, pages, pf24bit));
  // An 8-bit bitmap holds this page's colours, its edges among them, as a 24-bit one does: its
  // palette starts with the paper, then each run's background and text colour.
  // The second of two equal pages, drawn into the first one's reduced picture, is the same file.
  const std::vector<std::string> twice = PageFiles(TWriter::BMP, {pages[0], pages[0]}, pf8bit);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_TRUE(twice[0] == twice[1]);
  const std::string eight = twice[0];
  const std::string full = PageFiles(TWriter::BMP, pages, pf24bit).at(0);
  const std::uint32_t entries = U32(eight, 46);
  ASSERT_LE(entries, 256u);
  ASSERT_GE(entries, 3u);
  EXPECT_EQ(eight.substr(54, 12), Hex("FF FF FF 00 F2 E1 D9 00 64 38 1F 00"));  // B, G, R, 0
  const std::uint32_t width = U32(full, 18), height = U32(full, 22);
  const std::size_t stride8 = (width + 3) / 4 * 4, stride24 = (width * 3 + 3) / 4 * 4;
  std::size_t differ = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto index = static_cast<std::uint8_t>(eight[U32(eight, 10) + y * stride8 + x]);
      differ += eight.compare(54 + 4 * index, 3, full, U32(full, 10) + y * stride24 + 3 * x, 3) != 0;
    }
  EXPECT_EQ(differ, 0u);
}

TEST(PageImage, AWindows1252ReportGivesTheSameFilesInBothEncodings) {
  TRun euro = TextRun(2090, 300, "\x80 4.020,50 \x96 \xABnet\xBB", clYellow, taRightJustify);
  euro.Font = test::MakeFont("Courier New", 10, {TFontStyle::fsUnderline});
  TRun name = TextRun(1050, 200, "M\xFCller & S\xF6hne\tGro\xDF 5", clWhite, taCenter);
  name.Font = test::MakeFont("Times New Roman", 11, {TFontStyle::fsItalic});
  const std::vector<TPage> cp1252 = {{TextRun(100, 100, "Plain ASCII"), name, euro},
                                     {TextRun(100, 100, "\xA9 2026")}};
  std::vector<TPage> utf8 = cp1252;
  for (TPage& page : utf8)
    for (TRun& run : page) run.Text = Cp1252ToUtf8(run.Text);
  for (TWriter writer : {TWriter::BMP, TWriter::JPEG})
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit}) {
      SCOPED_TRACE(static_cast<int>(format));
      const std::vector<std::string> eight = PageFiles(writer, cp1252, format);
      test::TUtf8Texts scope;
      ASSERT_EQ(eight.size(), 2u);
      EXPECT_TRUE(PageFiles(writer, utf8, format) == eight);
    }
}

// A run beyond Windows-1252 is drawn from its UTF-8 text into its box as the canvas draws it: not
// as the "?" of its 8-bit form.
TEST(PageImage, ARunBeyondWindows1252IsDrawnFromItsUtf8Text) {
  TRun wide = TextRun(2090, 300, "\u0141\u00F3d\u017A \u6771\u4EAC \u20AA 12", clYellow, taRightJustify);
  wide.Font = test::MakeFont("Arial", 10, {TFontStyle::fsUnderline});
  TReportItem item;
  item.Left = HostToMicrons(wide.X);
  item.Top = HostToMicrons(wide.Y);
  item.Text = SplitText(wide.Text, TTextEncoding::Utf8).Cp1252;
  item.Unicode = wide.Text;
  item.Font = &wide.Font;
  item.Alignment = wide.Alignment;
  item.Color = wide.Background;
  TBMPFilter("unused.bmp").CalcSize(item);
  const TRect box = RunRect(item);
  // As wide as its characters, set by hand: 91 px of 10-point Arial at 13 px with 東京 and ₪ from
  // fallback faces, where its "?" form would be 75.
  EXPECT_EQ(box.Right - box.Left, 91);
  TRun marked = wide;
  marked.Text = Cp1252ToUtf8(item.Text);
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    test::TUtf8Texts scope;
    const std::vector<std::string> files = PageFiles(TWriter::BMP, {{wide}}, format);
    ASSERT_EQ(files.size(), 1u);
    // Drawn as the writer draws a page of that depth, an 8-bit one reduced to the page's colours.
    auto expected = CreatePagePicture(HostToMicrons(2100), HostToMicrons(2970), PageDrawingFormat(format));
    expected->Canvas.Font = wide.Font;
    expected->Canvas.Brush.Color = clYellow;
    expected->Canvas.Brush.Style = TBrushStyle::bsSolid;
    expected->Canvas.DrawTextUtf8(wide.Text, box, RunTextFlags());
    ReducePagePicture(*expected, format, TPictureFile::pfBitmap,
                      std::vector<TColor>{clWhite, clYellow, wide.Font.Color});
    TTempDir dir;
    expected->SaveToFile(dir.File("expected.bmp"));
    EXPECT_TRUE(files[0] == ReadFile(dir.File("expected.bmp")));
    EXPECT_FALSE(files == PageFiles(TWriter::BMP, {{marked}}, format));
  }
}

TEST(PageImage, LeftRunsKeepTheirPicturesButForTheLastRowAndColumnOfTheirBox) {
  // The rectangle a left-aligned run had from its anchor and its size, each converted to pixels on
  // its own, and the flags it was clipped with.
  auto before = [](const TRun& R) {
    const TReportItem item = Captured(R);
    const std::int32_t left = MicronsToPixels(item.Left), top = MicronsToPixels(item.Top);
    return DrawnAlone(
        R, TRect{left, top, left + MicronsToPixels(item.Width), top + MicronsToPixels(item.Height)}, 0x0870);
  };
  struct TCase {
    TRun Run;
    bool Same;  // the whole picture as before
  };
  const TCase cases[] = {
      // Nothing reaches the last row or column of the text's cells.
      {TextRun(100, 100, "Acme Ltd."), true},
      {TextRun(1000, 2000, "No. 7."), true},
      // The last column of the last glyph was cut.
      {TextRun(100, 100, "Hello"), false},
      // The lowest row of the descenders and of the background was cut.
      {TextRun(100, 100, "gypsy quips"), false},
      {TextRun(100, 100, "Hello", clYellow), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Run.Text + (c.Run.Background == clWhite ? "" : " on yellow"));
    TTempDir dir;
    const TBitmapFile file = WrittenAlone(dir, c.Run);
    const TRect box = RectOf(c.Run);
    const auto diff = Differences(file, *before(c.Run));
    if (c.Same) {
      EXPECT_TRUE(diff.empty()) << diff.size() << " pixels differ";
      continue;
    }
    EXPECT_FALSE(diff.empty());
    for (const auto& [x, y] : diff)
      ASSERT_TRUE((x == box.Right - 1 || y == box.Bottom - 1) && x >= box.Left && x < box.Right &&
                  y >= box.Top && y < box.Bottom)
          << x << "," << y;
  }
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
  for (TWriter w : {TWriter::BMP, TWriter::JPEG, TWriter::PNG}) {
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
      EXPECT_EQ(std::string(e.what()), "File Error: " + page + ": Is a directory");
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
  const auto& filters = ExportFilterLibrary.Filters();
  auto at = [&](const TExportFilterClass& c) {
    return std::find(filters.begin(), filters.end(), &c) - filters.begin();
  };
  const auto bmp = at(FilterClassOf<TBMPFilter>()), jpeg = at(FilterClassOf<TJPEGFilter>());
  ASSERT_LT(bmp, static_cast<std::ptrdiff_t>(filters.size()));
  EXPECT_EQ(jpeg, bmp + 1);
  EXPECT_LT(jpeg, at(FilterClassOf<THTMLFilter>()));
  EXPECT_EQ(ExportFilterLibrary.FindByName("Bitmap File"), &FilterClassOf<TBMPFilter>());
  EXPECT_EQ(ExportFilterLibrary.FindByExtension("JPG"), &FilterClassOf<TJPEGFilter>());
  // The PNG writer came last, after the ten before it.
  EXPECT_EQ(at(FilterClassOf<TPNGFilter>()), static_cast<std::ptrdiff_t>(filters.size()) - 1);
  EXPECT_EQ(ExportFilterLibrary.FindByName("PNG File"), &FilterClassOf<TPNGFilter>());
  EXPECT_EQ(ExportFilterLibrary.FindByExtension("PNG"), &FilterClassOf<TPNGFilter>());

  struct TCase {
    TVeltoFilterOptions* Options;
    const TExportFilterClass* Class;
  };
  for (const TCase& c : {TCase{VeltoFilters().BMPOptions, &FilterClassOf<TBMPFilter>()},
                         TCase{VeltoFilters().JPEGOptions, &FilterClassOf<TJPEGFilter>()},
                         TCase{VeltoFilters().PNGOptions, &FilterClassOf<TPNGFilter>()}}) {
    c.Options->SetVisible(false);
    EXPECT_FALSE(ExportFilterLibrary.Contains(*c.Class));
    c.Options->SetVisible(true);
    EXPECT_TRUE(ExportFilterLibrary.Contains(*c.Class));
  }
}

}  // namespace
}  // namespace velto
