// PNG page pictures opened by real readers: Pillow reads the pixels of the bitmap of the same page
// at every depth, and headless Chromium shows the picture as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "formats/image/bmp_filter.h"
#include "formats/image/png_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::DecodePicture;
using test::ShellQuote;
using test::TPicture;
using test::TTempDir;

// The page file of the placement report through Writer at Format.
template <class TWriter>
std::string WritePlacementPage(const TTempDir& Dir, const std::string& Job, TPixelFormat Format) {
  TPageImageOptions& options = std::is_same_v<TWriter, TPNGFilter>
                                   ? static_cast<TPageImageOptions&>(*VeltoFilters().PNGOptions)
                                   : static_cast<TPageImageOptions&>(*VeltoFilters().BMPOptions);
  options.PixelFormat = Format;
  TWriter writer(Dir.File(Job));
  test::RunJob(writer, test::PlacementReport());
  options.PixelFormat = pf8bit;
  EXPECT_EQ(writer.WrittenFiles().size(), 1u);
  return writer.WrittenFiles().empty() ? "" : writer.WrittenFiles()[0];
}

// Pillow widens a bitmap file's 5 and 6-bit channels as V * 255 / 31 (or / 63), dropping the
// fraction; the bitmap, and with it the PNG, repeats the top bits below (as ImageMagick reads the
// file too). Pillow's value of the bitmap file, turned into ours.
unsigned Widened(unsigned PillowValue, int Bits) {
  const unsigned top = (1u << Bits) - 1;
  for (unsigned v = 0; v <= top; ++v)
    if (v * 255 / top == PillowValue) return Bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4);
  return 0x100;  // no such value: a fault
}

TColor AsTheBitmapReadsIt(TColor Pillow, TPixelFormat Format) {
  if (Format != pf15bit && Format != pf16bit) return Pillow;
  const int green = Format == pf16bit ? 6 : 5;
  return Widened(Pillow & 0xFF, 5) | Widened((Pillow >> 8) & 0xFF, green) << 8 |
         Widened(Pillow >> 16, 5) << 16;
}

TEST(PNGInterop, PillowReadsThePixelsOfTheBitmapAtEveryDepth) {
  VELTO_REQUIRE_READERS("python3:PIL");
  for (TPixelFormat format :
       {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice, pfCustom}) {
    SCOPED_TRACE(static_cast<int>(format));
    TTempDir dir;
    const TPicture png = DecodePicture(WritePlacementPage<TPNGFilter>(dir, "page.png", format), dir.Path());
    const TPicture bmp = DecodePicture(WritePlacementPage<TBMPFilter>(dir, "page.bmp", format), dir.Path());
    EXPECT_EQ(png.Format, "PNG");
    EXPECT_EQ(bmp.Format, "BMP");
    ASSERT_EQ(png.Width, 793);
    ASSERT_EQ(png.Height, 1122);
    ASSERT_EQ(bmp.Width, png.Width);
    ASSERT_EQ(bmp.Height, png.Height);
    int differ = 0, ink = 0;
    for (int y = 0; y < png.Height; ++y)
      for (int x = 0; x < png.Width; ++x) {
        const TColor want = AsTheBitmapReadsIt(bmp.Pixel(x, y), format);
        if (png.Pixel(x, y) != want && ++differ <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << png.Pixel(x, y) << " against "
                        << want << " in the bitmap";
        ink += png.Pixel(x, y) != clWhite;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 5000);  // the page's text and boxes are there
  }
}

// Chromium opens the page picture alone: at the window's size it fills the window, and its
// screenshot holds the very pixels of the file.
TEST(PNGInterop, ChromiumShowsThePictureAsItIs) {
  VELTO_REQUIRE_READERS("chromium", "python3:PIL");
  const std::string chromium = test::FindProgram("chromium");
  for (TPixelFormat format : {pf1bit, pf8bit, pf16bit, pf24bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TTempDir dir;
    const std::string page = WritePlacementPage<TPNGFilter>(dir, "page.png", format);
    const std::string shot = dir.File("shot.png");
    std::string out;
    ASSERT_EQ(test::RunCommand(
                  "timeout 120 " + chromium +
                      " --headless --disable-gpu --no-first-run --disable-background-networking"
                      " --disable-component-update --disable-sync --hide-scrollbars --user-data-dir=" +
                      ShellQuote(dir.File("chromium-profile")) + (::geteuid() == 0 ? " --no-sandbox" : "") +
                      " --window-size=793,1122 --screenshot=" + ShellQuote(shot) + " " +
                      ShellQuote("file://" + page) + " 2>&1",
                  &out),
              0)
        << out;
    const TPicture shown = DecodePicture(shot, dir.Path());
    const TPicture file = DecodePicture(page, dir.Path());
    ASSERT_EQ(shown.Width, file.Width);
    ASSERT_EQ(shown.Height, file.Height);
    EXPECT_TRUE(shown.RGB == file.RGB) << "the screenshot differs from the picture";
    int ink = 0;
    for (int y = 0; y < shown.Height; ++y)
      for (int x = 0; x < shown.Width; ++x) ink += shown.Pixel(x, y) != clWhite;
    EXPECT_GT(ink, 5000);
  }
}

}  // namespace
}  // namespace velto
