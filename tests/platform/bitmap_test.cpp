/*
 * Checks bitmaps and the JPEG images made from them, mainly by comparing real output with bytes or
 * pixels worked out independently in the test. Most tests set a size, then a pixel format, then
 * the pixels, and look at the result through the saved file, the raw stored value or the colour
 * read back. Expected files are put together from hex text, while palette lookup and mask blending
 * are compared with slow, plain versions written here. The remaining tests cover resizing, refused
 * sizes and formats, and the errors raised when a file cannot be created or written. Each test
 * builds its own bitmaps, so no state passes between them.
 */
#include "platform/classlib/bitmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/classlib/jpeg_image.h"
#include "platform/classlib/streams.h"
#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

using test::Hex;
using test::SameBytes;

// A 3 x 2 picture: red, white, black on top; blue, lime, yellow below.
void PaintSample(TBitmap& B, TPixelFormat Format) {
  // The format is set before the pixels, so each colour goes straight into the depth under test
  // and is not converted from another one.
  B.SetSize(3, 2);
  B.SetPixelFormat(Format);
  const TColor colors[2][3] = {{clRed, clWhite, clBlack}, {clBlue, clLime, clYellow}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) B.SetPixel(x, y, colors[y][x]);
}

// Saves to memory and copies the bytes out, so the result outlives the local stream.
std::string BitmapBytes(const TBitmap& B) {
  TMemoryStream s;
  B.SaveToStream(s);
  return std::string(s.Bytes());
}

// The file header and BITMAPINFOHEADER: everything up to the masks or the palette.
std::string Headers(std::string_view FileSize, std::string_view OffBits, std::string_view Bits,
                    std::string_view Compression, std::string_view ImageSize, std::string_view Colors) {
  // The arguments are hex text in the file's little-endian order. The fixed part gives header size
  // 40 (28), width 3, height 2 and one plane; the positive height means rows are stored bottom-up.
  // 14 bytes of file header and 40 of info header make the 54 that other tests use as an offset.
  return Hex("42 4D " + std::string(FileSize) + " 00 00 00 00 " + std::string(OffBits) +
             " 28 00 00 00 03 00 00 00 02 00 00 00 01 00 " + std::string(Bits) + " " +
             std::string(Compression) + " " + std::string(ImageSize) + " C4 0E 00 00 C4 0E 00 00 " +
             std::string(Colors) + " 00 00 00 00");
}

// Sixteen entries of four bytes: blue, green, red, zero. The 4-bit file holds just these, and the
// 8-bit palette must begin with the same 64 bytes.
const char* const Palette16 =
    "00 00 00 00 00 00 80 00 00 80 00 00 00 80 80 00 80 00 00 00 80 00 80 00 80 80 00 00 C0 C0 C0 00 "
    "80 80 80 00 00 00 FF 00 00 FF 00 00 00 FF FF 00 FF 00 00 00 FF 00 FF 00 FF FF 00 00 FF FF FF 00";

TEST(Bitmap, FileBytesOfEveryPixelFormat) {
  struct TCase {
    TPixelFormat Format;
    // What BitsPerPixel reports, which can differ from the header: pf15bit reports 15 but is
    // written as 16 (10 00).
    int Bits;
    std::string Expected;
  };
  // Three pixels take 9 bytes, padded to 12, so two rows give an image size of 24 (18) and a file
  // of 54 + 24 = 78 (4E).
  const std::string rgb24 =
      Headers("4E 00 00 00", "36 00 00 00", "18 00", "00 00 00 00", "18 00 00 00", "00 00 00 00") +
      Hex("FF 00 00 00 FF 00 00 FF FF 00 00 00   00 00 FF FF FF FF 00 00 00 00 00 00");
  // At four bytes a pixel a row is already 12 bytes, so the sizes match the 24-bit file without
  // padding.
  const std::string rgb32 =
      Headers("4E 00 00 00", "36 00 00 00", "20 00", "00 00 00 00", "18 00 00 00", "00 00 00 00") +
      Hex("FF 00 00 00 00 FF 00 00 00 FF FF 00   00 00 FF 00 FF FF FF 00 00 00 00 00");
  // Pixels are packed from the high bits down. At 1 bit the lower row is 0, 0, 1, giving 20, and
  // the upper row 0, 1, 0, giving 40. At 4 bits blue, lime, yellow are entries 12, 10, 11, giving
  // CA B0. The pixel offset grows with what precedes the pixels: 54 + 8 = 3E, 54 + 64 = 76, and 54
  // + 12 for the masks = 42.
  const TCase cases[] = {
      // Rows bottom-up: blue, lime, yellow first. Red and lime are nearer black, yellow nearer white.
      {pf1bit, 1,
       Headers("46 00 00 00", "3E 00 00 00", "01 00", "00 00 00 00", "08 00 00 00", "02 00 00 00") +
           Hex("00 00 00 00 FF FF FF 00   20 00 00 00 40 00 00 00")},
      {pf4bit, 4,
       Headers("7E 00 00 00", "76 00 00 00", "04 00", "00 00 00 00", "08 00 00 00", "10 00 00 00") +
           Hex(Palette16) + Hex("CA B0 00 00 9F 00 00 00")},
      // 5-5-5 words, BI_RGB.
      {pf15bit, 15,
       Headers("46 00 00 00", "36 00 00 00", "10 00", "00 00 00 00", "10 00 00 00", "00 00 00 00") +
           Hex("1F 00 E0 03 E0 7F 00 00   00 7C FF 7F 00 00 00 00")},
      // 5-6-5 words, BI_BITFIELDS with the three masks.
      {pf16bit, 16,
       Headers("52 00 00 00", "42 00 00 00", "10 00", "03 00 00 00", "10 00 00 00", "00 00 00 00") +
           Hex("00 F8 00 00 E0 07 00 00 1F 00 00 00   1F 00 E0 07 E0 FF 00 00   00 F8 FF FF 00 00 00 00")},
      {pf24bit, 24, rgb24},
      {pfCustom, 24, rgb24},
      {pf32bit, 32, rgb32},
      {pfDevice, 32, rgb32},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TBitmap b;
    PaintSample(b, c.Format);
    // pfCustom and pfDevice must still be reported under their own names, although their files
    // equal those of pf24bit and pf32bit.
    EXPECT_EQ(b.PixelFormat(), c.Format);
    EXPECT_EQ(b.BitsPerPixel(), c.Bits);
    EXPECT_TRUE(SameBytes(BitmapBytes(b), c.Expected));
  }
}

// Rows of every width from 1 to 40 (the pixels packed in groups and one by one), and a picture
// taller than one block of written rows: every pixel B, G, R (and a zero byte at 32 bits), the
// padding zero.
TEST(Bitmap, TrueColourRowsOfEveryWidth) {
  struct TSize {
    int Width, Height;
  };
  std::vector<TSize> sizes;
  for (int w = 1; w <= 40; ++w) sizes.push_back({w, 3});
  sizes.push_back({301, 900});
  for (const TPixelFormat format : {pf24bit, pf32bit}) {
    const int bytes = format == pf24bit ? 3 : 4;
    for (const TSize& size : sizes) {
      SCOPED_TRACE(std::to_string(size.Width) + " x " + std::to_string(size.Height) + " at " +
                   std::to_string(8 * bytes));
      TBitmap b;
      b.SetSize(size.Width, size.Height);
      b.SetPixelFormat(format);
      // Scatters the colours so that swapped neighbours or rows show up. The signed sum stays
      // below 100 million at 301 x 900, and overflow in the unsigned product does no harm because
      // only the low 24 bits are kept.
      auto color = [](int X, int Y) { return (static_cast<TColor>(X * 7919 + Y * 104729) * 2654435761u) & 0xFFFFFF; };
      for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x) b.SetPixel(x, y, color(x, y));
      const std::string file = BitmapBytes(b);
      // Rounds the row up to a multiple of four: 5 pixels at 24 bits are 15 bytes, stored as 16.
      const std::size_t stride = (static_cast<std::size_t>(size.Width) * bytes + 3) / 4 * 4;
      // Must hold before the rows are cut out below, since substr throws when its start lies past
      // the end.
      ASSERT_EQ(file.size(), 54 + stride * size.Height);
      for (int y = 0; y < size.Height; ++y) {
        // Starts as zeros, so the padding and the fourth byte of 32-bit pixels are compared too.
        std::string expected(stride, '\0');
        for (int x = 0; x < size.Width; ++x) {
          const TColor c = color(x, y);
          expected[bytes * x] = static_cast<char>(c >> 16);
          expected[bytes * x + 1] = static_cast<char>(c >> 8);
          expected[bytes * x + 2] = static_cast<char>(c);
        }
        // Picture row y is file row Height - 1 - y, because the bottom row comes first.
        ASSERT_TRUE(SameBytes(file.substr(54 + stride * (size.Height - 1 - y), stride), expected)) << "row " << y;
      }
    }
  }
}

TEST(Bitmap, EightBitFileHasTheDefaultPalette) {
  TBitmap b;
  PaintSample(b, pf8bit);
  const std::string bytes = BitmapBytes(b);
  // Headers, 256 palette entries of four bytes, and two rows of three index bytes padded to four.
  ASSERT_EQ(bytes.size(), 54u + 1024u + 8u);
  EXPECT_TRUE(SameBytes(bytes.substr(0, 54), Headers("3E 04 00 00", "36 04 00 00", "08 00", "00 00 00 00",
                                                     "08 00 00 00", "00 01 00 00")));
  EXPECT_TRUE(SameBytes(bytes.substr(54, 64), Hex(Palette16)));
  // The entry's red 33, green 66 and blue 99 are steps 1, 2 and 3 of 33 hex, so red counts 36,
  // green 6 and blue 1 in the index.
  EXPECT_TRUE(SameBytes(bytes.substr(54 + 4 * 67, 4), Hex("99 66 33 00")));  // cube entry 16 + 36 + 12 + 3
  EXPECT_TRUE(
      SameBytes(bytes.substr(54 + 4 * 231, 8), Hex("FF FF FF 00 08 08 08 00")));  // cube end, grey start
  // The ramp rises by 10 from 8 at entry 232, so entry 255 is 8 + 23 * 10 = 238 (EE).
  EXPECT_TRUE(SameBytes(bytes.substr(54 + 4 * 255, 4), Hex("EE EE EE 00")));
  // White is both entry 15 and entry 231, and is stored as 0F: the lower index wins.
  EXPECT_TRUE(SameBytes(bytes.substr(54 + 1024), Hex("0C 0A 0B 00 09 0F 00 00")));
}

// The nearest entry by the sum of squared channel differences, lowest index on a tie.
std::uint8_t BruteNearest(std::span<const TColor> Palette, TColor C) {
  int best = 0;
  long bestD = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < Palette.size(); ++i) {
    long d = 0;
    for (int shift : {0, 8, 16}) {
      // Both channels are made signed before subtracting, so a darker pixel gives a negative
      // difference and not a huge one.
      const long delta =
          static_cast<long>((C >> shift) & 0xFF) - static_cast<long>((Palette[i] >> shift) & 0xFF);
      d += delta * delta;
    }
    // The strict comparison keeps the first of equal entries. For 7F7F7F, greys 8 and 244 are both
    // at distance 3, and 8 stays.
    if (d < bestD) bestD = d, best = static_cast<int>(i);
  }
  return static_cast<std::uint8_t>(best);
}

TEST(Bitmap, PaletteDepthsStoreTheNearestEntry) {
  struct TCase {
    TPixelFormat Format;
    TColor Color;
    std::uint32_t Index;
  };
  // At 1 bit the border lies between 7F and 80: 7F is 127 from black and 128 from white, 80 the
  // other way round. For 7A (122), ramp grey 118 is 4 away and 128 is 6 away.
  const TCase cases[] = {
      {pf8bit, 0x996633, 67},   // exactly a cube entry
      {pf8bit, 0x7F7F7F, 8},    // as near grey 128 (8) as ramp grey 128 (244): the lower index
      {pf8bit, 0x7A7A7A, 243},  // ramp grey 118
      {pf8bit, 0xF0E0D0, 254},  // ramp grey 228
      {pf8bit, clWindow, 15},   // a system colour is resolved first (window: white)
      {pf4bit, 0x00C0FF, 11},   // orange goes to yellow
      {pf4bit, 0x404040, 0},   {pf1bit, 0x808080, 1}, {pf1bit, 0x7F7F7F, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Color);
    TBitmap b;
    b.SetSize(1, 1);
    b.SetPixelFormat(c.Format);
    b.SetPixel(0, 0, c.Color);
    EXPECT_EQ(b.RawPixel(0, 0), c.Index);
    // Reading back gives the palette's colour, not the one that was set.
    EXPECT_EQ(b.Pixel(0, 0), b.Palette()[c.Index]);
  }
  // The lookup cache gives what a full search gives, also for colours sharing a cache slot.
  TBitmap b;
  b.SetSize(64, 64);
  b.SetPixelFormat(pf8bit);
  for (int i = 0; i < 4096; ++i) {
    // The odd multiplier makes all 4096 colours different, one for each pixel. The mask matters at
    // the end, where 4095 * 4099 just passes FFFFFF.
    const TColor c = static_cast<TColor>(i) * 4099u & 0xFFFFFF;
    b.SetPixel(i % 64, i / 64, c);
    ASSERT_EQ(b.RawPixel(i % 64, i / 64), BruteNearest(b.Palette(), c)) << c;
  }
}

// Blending a coverage mask gives every pixel the value that blending it alone and storing the
// result gives: over many backgrounds and colours (more pairs than are kept), over earlier blends,
// with masks whose top left corner is not clear, and after the depth changes.
TEST(Bitmap, BlendedMasksMatchBlendingEachPixel) {
  // The reference blend, rounded to the nearest value per channel: background 255, colour 0 and
  // coverage 128 give (255 * 127 + 127) / 255 = 127. Coverage 0 and 255 return the background and
  // the colour exactly.
  auto blend = [](TColor Bg, TColor Fg, unsigned A) {
    TColor c = 0;
    for (int shift : {0, 8, 16}) {
      const unsigned b = (Bg >> shift) & 0xFF, f = (Fg >> shift) & 0xFF;
      c |= ((f * A + b * (255 - A) + 127) / 255) << shift;
    }
    return c;
  };
  std::uint32_t seed = 12345;
  // The fixed seed repeats the same run each time. The lowest 8 bits are dropped because they
  // repeat quickly in this kind of generator, and the small remainders taken below would show it.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  const TColor colors[] = {clBlack, clNavy, 0x3060C0, clGreen, 0x8000FF};
  for (const TPixelFormat first : {pf24bit, pf8bit, pf16bit}) {
    SCOPED_TRACE(static_cast<int>(first));
    // b is drawn with BlendMask, model pixel by pixel; both get the same steps in the same order.
    TBitmap b, model;
    for (TBitmap* p : {&b, &model}) {
      p->SetSize(64, 48);
      p->SetPixelFormat(first);
    }
    // Stripes of twelve backgrounds.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const TColor bg = (static_cast<TColor>(x / 6) * 0x1F3B57u) & 0xFFFFFF;
        b.SetPixel(x, y, bg);
        model.SetPixel(x, y, bg);
      }
    for (int round = 0; round < 2; ++round) {
      // The depth changes under an already blended picture, so results kept from the first round
      // would show up as differences in the second.
      if (round == 1)
        for (TBitmap* p : {&b, &model}) p->SetPixelFormat(first == pf8bit ? pf24bit : pf8bit);
      for (int i = 0; i < 300; ++i) {
        const int w = 1 + static_cast<int>(next() % 12), h = 1 + static_cast<int>(next() % 12);
        // Corners run from -4 to 65 and from -4 to 49, so masks overlap every edge or miss the
        // picture. The model passes such positions on unchanged, so Pixel and SetPixel have to
        // accept them.
        const int x0 = static_cast<int>(next() % 70) - 4, y0 = static_cast<int>(next() % 54) - 4;
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
        for (std::uint8_t& a : mask) {
          const unsigned r = next() % 4;
          // About a quarter clear, a quarter full and the rest arbitrary, so that clear and full
          // coverage turn up often.
          a = static_cast<std::uint8_t>(r == 0 ? 0 : r == 1 ? 255 : next() % 256);
        }
        const TColor fg = colors[next() % 5];
        b.BlendMask(x0, y0, mask.data(), w, h, w, fg, TRect{0, 0, 64, 48});
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const unsigned a = mask[static_cast<std::size_t>(y * w + x)];
            if (a == 0) continue;
            // The background is read back from the stored pixel, so the rounding of a low depth
            // carries into later blends, as it must in b.
            model.SetPixel(x0 + x, y0 + y, a == 255 ? fg : blend(model.Pixel(x0 + x, y0 + y), fg, a));
          }
      }
      // Raw values are compared, so two palette entries of the same colour would not pass as
      // equal.
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(b.RawPixel(x, y), model.RawPixel(x, y)) << round << ": " << x << "," << y;
    }
  }
}

TEST(Bitmap, SizeAndDepthChangesKeepThePicture) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  b.SetWidth(4);
  b.SetHeight(3);
  b.SetPixelFormat(pf24bit);
  b.SetPixel(1, 1, 0x123456);
  b.SetSize(6, 2);  // grows right, shrinks below: the new column is white
  EXPECT_EQ(b.Pixel(1, 1), 0x123456u);
  EXPECT_EQ(b.Pixel(5, 0), clWhite);
  b.SetPixelFormat(pf16bit);
  // Red 56 keeps its top five bits, 10, and comes back as 80 + 2 = 52 hex; green 34 survives its
  // six bits; blue 12 becomes 10.
  EXPECT_EQ(b.Pixel(1, 1), 0x103452u);  // 5-6-5, low bits repeated from the top
  EXPECT_EQ(b.Pixel(0, 0), clWhite);
  b.SetPixelFormat(pf1bit);
  EXPECT_EQ(b.Pixel(1, 1), clBlack);
  EXPECT_EQ(b.Pixel(5, 1), clWhite);
  // Going back to a deeper format does not restore the colour lost at 1 bit.
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(b.Pixel(1, 1), clBlack);
}

TEST(Bitmap, RefusesSizesItCannotHold) {
  TBitmap b;
  const std::pair<int, int> bad[] = {{-1, 10}, {10, -1}, {TBitmap::MaxSide + 1, 1}, {20000, 20000}};
  for (auto [w, h] : bad) {
    try {
      b.SetSize(w, h);
      ADD_FAILURE() << w << " x " << h;
    } catch (const Exception& e) {
      // The message must quote both numbers as passed, such as "-1 x 10".
      EXPECT_NE(std::string(e.what()).find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos)
          << e.what();
    }
  }
  // A refused size leaves the bitmap as it was, here still empty.
  EXPECT_EQ(b.Width(), 0);
  EXPECT_NO_THROW(b.SetSize(TBitmap::MaxSide, 2));
  EXPECT_THROW(b.SetPixelFormat(static_cast<TPixelFormat>(9)), Exception);
}

TEST(Bitmap, SaveToFileNamesTheFileItCannotCreate) {
  test::TTempDir dir;
  TBitmap b;
  b.SetSize(2, 2);
  // The folder "missing" is never created, so opening the file has to fail.
  const std::string name = dir.File("missing/page.bmp");
  try {
    b.SaveToFile(name);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
}

TEST(Bitmap, FailedWritesNameTheFile) {
  // This device can be opened but refuses data as if the disk were full, which reaches the write
  // error and not the create error.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TBitmap b;
  b.SetSize(300, 300);
  TJPEGImage jpeg;
  jpeg.Assign(b);
  for (int kind = 0; kind < 2; ++kind) {
    try {
      kind == 0 ? b.SaveToFile("/dev/full") : jpeg.SaveToFile("/dev/full");
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_NE(std::string(e.what()).find("\"/dev/full\""), std::string::npos) << e.what();
    }
  }
}

TEST(JPEGImage, BaselineColourImageOfTheBitmapsSize) {
  TBitmap b;
  b.SetSize(37, 21);
  b.SetPixelFormat(pf4bit);
  b.Canvas.Brush.Color = clRed;
  b.Canvas.FillRect(TRect{0, 0, 10, 21});
  TJPEGImage jpeg;
  EXPECT_EQ(jpeg.CompressionQuality, 90);
  EXPECT_FALSE(jpeg.ProgressiveEncoding);
  jpeg.Assign(b);
  const std::string bytes = jpeg.Compress();
  // Keeps the substr calls below within the data.
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), Hex("FF D8"));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), Hex("FF D9"));
  // SOF0 (baseline): length, precision 8, height 21, width 37, three components.
  const std::size_t sof = bytes.find(Hex("FF C0"));
  ASSERT_NE(sof, std::string::npos);
  // JPEG numbers are big-endian: length 0011 is 17, that is 8 plus 3 for each component, height
  // 0015 is 21 and width 0025 is 37.
  EXPECT_TRUE(SameBytes(bytes.substr(sof + 2, 8), Hex("00 11 08 00 15 00 25 03")));
  // FF C2 would start a progressive frame.
  EXPECT_EQ(bytes.find(Hex("FF C2")), std::string::npos);

  // A bitmap without pixels must be refused on both routes, Compress and SaveBitmapToFile.
  TJPEGImage empty;
  empty.Assign(TBitmap());
  EXPECT_THROW(empty.Compress(), Exception);
  test::TTempDir dir;
  EXPECT_THROW(empty.SaveBitmapToFile(TBitmap(), dir.File("empty.jpg")), Exception);
}

// The same colours give the same file whatever the depth that holds them, and whether the bitmap
// is copied first or compressed in place; heights around the 16 rows handed over at a time.
TEST(JPEGImage, SameColoursSameBytesAtEveryDepthAndPath) {
  test::TTempDir dir;
  // 16 fills one block exactly, 17 leaves a single row for a second, and 40 gives two blocks and 8
  // rows.
  for (const int height : {1, 15, 16, 17, 40}) {
    SCOPED_TRACE(height);
    std::string reference;
    // The depths compared must hold all sixteen standard colours without loss, so the 1-bit and
    // 16-bit formats would not fit here.
    for (const TPixelFormat format : {pf24bit, pf32bit, pf8bit, pf4bit}) {
      SCOPED_TRACE(static_cast<int>(format));
      TBitmap b;
      b.SetSize(45, height);
      b.SetPixelFormat(format);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 45; ++x) b.SetPixel(x, y, StandardColors[(x / 3 + y) % 16]);
      TJPEGImage jpeg;
      jpeg.Assign(b);
      const std::string copied = jpeg.Compress();
      const std::string name = dir.File("page.jpg");
      TJPEGImage().SaveBitmapToFile(b, name);
      EXPECT_TRUE(SameBytes(test::ReadFile(name), copied));
      jpeg.SaveToFile(name);
      EXPECT_TRUE(SameBytes(test::ReadFile(name), copied));
      // The 24-bit result of each height becomes the reference for the other depths.
      if (reference.empty()) reference = copied;
      EXPECT_TRUE(SameBytes(copied, reference));
    }
  }
}

}  // namespace
}  // namespace velto
