// Page pictures opened by Pillow and by ImageMagick: size, mode, depth and the colours they read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/png_filter.h"
#include "interop/pictures.h"
#include "platform/classlib/units.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::TRun;
using test::TTempDir;

// Prints: format, mode, width, height, palette entries, the colour at (X + 3, Y + 2) (inside the
// box, above the glyphs), and how many pixels
// within the box (X, Y, Right, Bottom) have the colour R,G,B exactly and nearly (each channel
// within 60).
constexpr const char* PillowScript = R"(import sys
from PIL import Image
path, x, y, right, bottom, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
im = Image.open(path)
im.load()
entries = len(im.getpalette()) // 3 if im.mode == 'P' else 0
rgb = im.convert('RGB')
exact = near = 0
for j in range(y, bottom):
    for i in range(x, right):
        p = rgb.getpixel((i, j))
        exact += p == (r, g, b)
        near += all(abs(p[k] - (r, g, b)[k]) <= 60 for k in range(3))
print(im.format, im.mode, im.size[0], im.size[1], entries, '%d,%d,%d' % rgb.getpixel((x + 3, y + 2)), exact, near)
)";

struct TPicture {
  std::string Path;
  int Left, Top, Right, Bottom;  // the red run's box
};

// One A4 page with red text on a yellow box, through the given writer.
template <class TWriter>
TPicture WritePage(const TTempDir& Dir, const std::string& Job, TPixelFormat Format) {
  TRun run;
  run.X = 100;
  run.Y = 100;
  run.Text = "Sales 2026";
  run.Font.Size = 14;
  run.Font.Color = clRed;
  run.Background = clYellow;
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = Format;
  TWriter writer(Dir.File(Job));
  test::RunJob(writer, {{run}});
  VeltoFilters().BMPOptions->PixelFormat = VeltoFilters().JPEGOptions->PixelFormat = pf8bit;
  EXPECT_EQ(writer.WrittenFiles().size(), 1u);
  // Inside the run, set by hand: Arial 14 pt is 18.7 px at 96 per inch, "Sales 2026" 5.0 em wide
  // (93 px) and its line 1.12 em (21 px) high.
  const int left = MicronsToPixels(HostToMicrons(100));
  return {writer.WrittenFiles().empty() ? "" : writer.WrittenFiles()[0], left, left, left + 90, left + 20};
}

struct TPillow {
  std::string Format, Mode;
  int Width = 0, Height = 0, Entries = 0;
  std::string Corner;
  int Exact = 0, Near = 0;
};

TPillow OpenWithPillow(const TTempDir& Dir, const TPicture& P, const std::string& Ink) {
  test::WriteFile(Dir.File("read.py"), PillowScript);
  std::string out;
  const int status = RunCommand("/usr/bin/python3 " + Dir.File("read.py") + " " + P.Path + " " +
                                    std::to_string(P.Left) + " " + std::to_string(P.Top) + " " +
                                    std::to_string(P.Right) + " " + std::to_string(P.Bottom) + " " + Ink,
                                &out);
  EXPECT_EQ(status, 0) << out;
  TPillow r;
  std::istringstream(out) >> r.Format >> r.Mode >> r.Width >> r.Height >> r.Entries >> r.Corner >> r.Exact >>
      r.Near;
  return r;
}

// identify's width, height, depth and class.
std::string Identify(const std::string& Path) {
  std::string out;
  EXPECT_EQ(RunCommand("identify -format '%m %w %h %z %r' " + Path + " 2>&1", &out), 0) << out;
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

TEST(ImageInterop, PillowAndIdentifyReadEveryBitmapDepth) {
  VELTO_REQUIRE_READERS("identify", "python3:PIL");
  struct TCase {
    TPixelFormat Format;
    const char* Mode;
    int Entries;           // palette entries Pillow reads
    const char* Corner;    // a pixel of the box next to its top left corner
    const char* Ink;       // the text colour at this depth
    const char* Identify;  // depth and class
  };
  const TCase cases[] = {
      // Yellow and red have no entry of their own in black and white.
      {pf1bit, "1", 0, "255,255,255", "0 0 0", "1 PseudoClass Gray"},
      {pf4bit, "P", 16, "255,255,0", "255 0 0", "4 PseudoClass sRGB"},
      // 8 bits: a palette of the page's own colours, each of this page's held exactly.
      {pf8bit, "P", -1, "255,255,0", "255 0 0", "8 PseudoClass sRGB"},
      {pf15bit, "RGB", 0, "255,255,0", "255 0 0", "8 DirectClass sRGB"},
      {pf16bit, "RGB", 0, "255,255,0", "255 0 0", "8 DirectClass sRGB"},
      {pf24bit, "RGB", 0, "255,255,0", "255 0 0", "8 DirectClass sRGB"},
      {pf32bit, "RGB", 0, "255,255,0", "255 0 0", "8 DirectClass sRGB"},
      {pfDevice, "RGB", 0, "255,255,0", "255 0 0", "8 DirectClass sRGB"},
      {pfCustom, "RGB", 0, "255,255,0", "255 0 0", "8 DirectClass sRGB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TTempDir dir;
    const TPicture picture = WritePage<TBMPFilter>(dir, "page.bmp", c.Format);
    const TPillow pil = OpenWithPillow(dir, picture, c.Ink);
    EXPECT_EQ(pil.Format, "BMP");
    EXPECT_EQ(pil.Mode, c.Mode);
    EXPECT_EQ(pil.Width, 793);
    EXPECT_EQ(pil.Height, 1122);
    if (c.Entries < 0) {
      EXPECT_GE(pil.Entries, 3);
      EXPECT_LE(pil.Entries, 256);
    } else {
      EXPECT_EQ(pil.Entries, c.Entries);
    }
    EXPECT_EQ(pil.Corner, c.Corner);
    EXPECT_GT(pil.Exact, 30);  // glyph pixels in the full text colour
    EXPECT_EQ(Identify(picture.Path), std::string("BMP3 793 1122 ") + c.Identify);
  }
}

TEST(ImageInterop, PillowAndIdentifyReadTheJPEGPicture) {
  VELTO_REQUIRE_READERS("identify", "python3:PIL");
  for (TPixelFormat format : {pf8bit, pf24bit, pf1bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TTempDir dir;
    const TPicture picture = WritePage<TJPEGFilter>(dir, "page.jpg", format);
    const bool mono = format == pf1bit;
    const TPillow pil = OpenWithPillow(dir, picture, mono ? "0 0 0" : "255 0 0");
    EXPECT_EQ(pil.Format, "JPEG");
    EXPECT_EQ(pil.Mode, "RGB");
    EXPECT_EQ(pil.Width, 793);
    EXPECT_EQ(pil.Height, 1122);
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(pil.Corner.c_str(), "%d,%d,%d", &r, &g, &b), 3);
    // The box reads as yellow (white in black and white) within JPEG's loss.
    EXPECT_GT(r, 200);
    EXPECT_GT(g, 200);
    EXPECT_TRUE(mono ? b > 200 : b < 80) << pil.Corner;
    EXPECT_GT(pil.Near, 30);  // text pixels near the text colour
    // ImageMagick calls a colour picture holding only greys Gray.
    EXPECT_EQ(Identify(picture.Path),
              mono ? "JPEG 793 1122 8 DirectClass Gray" : "JPEG 793 1122 8 DirectClass sRGB");
  }
}

// Two runs on one line, the later one starting inside the earlier: where they meet, Pillow reads the
// later run's background, as the engine drew them. The colours are set by hand twice, as the engine's
// 0x00BBGGRR and as RRGGBB.
TEST(ImageInterop, PillowReadsTheLaterOfOverlappingRunsOnTop) {
  VELTO_REQUIRE_READERS("python3:PIL");
  constexpr TColor Aqua = 0xFFFF00, Fuchsia = 0xFF00FF;
  const std::vector<test::TPage> pages = {
      {test::MakeRun(100, 100, "Underneath", test::MakeFont("Arial", 14), taLeftJustify, Aqua),
       test::MakeRun(200, 100, "Ontop", test::MakeFont("Arial", 14), taLeftJustify, Fuchsia)}};
  for (const std::string ext : {".bmp", ".jpg", ".png"}) {
    SCOPED_TRACE(ext);
    TTempDir dir;
    std::vector<std::string> files;
    if (ext == ".bmp") {
      TBMPFilter writer(dir.File("overlap" + ext));
      test::RunJob(writer, pages);
      files = writer.WrittenFiles();
    } else if (ext == ".jpg") {
      TJPEGFilter writer(dir.File("overlap" + ext));
      test::RunJob(writer, pages);
      files = writer.WrittenFiles();
    } else {
      TPNGFilter writer(dir.File("overlap" + ext));
      test::RunJob(writer, pages);
      files = writer.WrittenFiles();
    }
    ASSERT_EQ(files.size(), 1u);
    const test::TPicture picture = test::DecodePicture(files[0], dir.Path().string());
    // Where they meet, set by hand: "Underneath" in Arial 14 runs from 37 px (10 mm) to about
    // 130 px, "Ontop" starts at 75 px (20 mm); both lines from 37 px, 21 px high.
    int ontop = 0, underneath = 0;
    for (int y = 39; y < 56; ++y)
      for (int x = 80; x < 122; ++x) {
        ontop += test::ColourDifference(picture.Pixel(x, y), Fuchsia) < 40;
        underneath += test::ColourDifference(picture.Pixel(x, y), Aqua) < 40;
      }
    EXPECT_GT(ontop, 17 * 42 / 2) << underneath << " pixels of the earlier run's background";
    EXPECT_EQ(underneath, 0);
  }
}

// Pictures of paper smaller than a pixel are one pixel each way where the paper is: Pillow opens
// each (it opens no picture of 0 x 0 pixels) at that size.
TEST(ImageInterop, PillowOpensPicturesOfPaperOfLessThanAPixel) {
  VELTO_REQUIRE_READERS("python3:PIL");
  struct TCase {
    std::int32_t Width, Height;  // tenths of a millimetre
    const char* Size;            // pixels, as Pillow prints them
  } cases[] = {{1, 1, "1 1"}, {2, 2100, "1 793"}, {2100, 2, "793 1"}, {3, 3, "1 1"}, {6, 6, "2 2"}};
  for (const TCase& c : cases)
    for (const std::string ext : {".bmp", ".jpg", ".png"}) {
      SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " " + ext);
      TTempDir dir;
      const std::vector<test::TPage> pages = {{test::MakeRun(0, 0, "x")}};
      std::vector<std::string> files;
      if (ext == ".bmp") {
        TBMPFilter writer(dir.File("small" + ext));
        test::RunJob(writer, pages, c.Width, c.Height);
        files = writer.WrittenFiles();
      } else if (ext == ".jpg") {
        TJPEGFilter writer(dir.File("small" + ext));
        test::RunJob(writer, pages, c.Width, c.Height);
        files = writer.WrittenFiles();
      } else {
        TPNGFilter writer(dir.File("small" + ext));
        test::RunJob(writer, pages, c.Width, c.Height);
        files = writer.WrittenFiles();
      }
      ASSERT_EQ(files.size(), 1u);
      std::string out;
      EXPECT_EQ(
          RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                     "im.load(); print(im.size[0], im.size[1])' " +
                         test::ShellQuote(files[0]) + " 2>&1",
                     &out),
          0)
          << out;
      EXPECT_EQ(out, std::string(c.Size) + "\n");
    }
}

}  // namespace
}  // namespace velto
