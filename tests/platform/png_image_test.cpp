/*
 * Paints bitmaps pixel by pixel, compresses them to PNG in memory, and parses the bytes back to
 * compare them with the bitmap they came from. The expected colour is the one the bitmap reads
 * back, not the one it was given, because a shallow pixel format changes colours on storing. The
 * layout tests check chunk order, header fields and palette. The others check that output is
 * repeatable and that a refused picture does not spoil the next.
 */
#include "platform/classlib/png_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/streams.h"
#include "support/png_file.h"
#include "support/test_support.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

using test::Hex;
using test::ReadPNG;
using test::TPNGFile;

// A picture of an odd width (the last byte of a packed row half or partly used) in which every
// palette entry occurs, and, at 15 bits and more, colours whose low bits the depth drops.
void PaintSample(TBitmap& B, TPixelFormat Format) {
  B.SetSize(37, 9);
  B.SetPixelFormat(Format);
  // Copied only after the format is set, since the format decides the palette; an empty one means
  // colours are stored directly.
  const std::vector<TColor> palette(B.Palette().begin(), B.Palette().end());
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      // Runs from 0 to 332, so even a palette of 256 entries is used up and begun again.
      const unsigned i = static_cast<unsigned>(y * B.Width() + x);
      // The largest product, 332 * 0x2F1D07, fits in 32 bits; the mask then keeps the three colour
      // bytes.
      B.SetPixel(x, y, palette.empty() ? TColor{(i * 0x2F1D07u) & 0xFFFFFF} : palette[i % palette.size()]);
    }
}

TEST(PNGImage, EveryDepthKeepsThePixelsTheBitmapReads) {
  for (const test::TPNGLayout& c : test::PNGLayouts) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TBitmap picture;
    PaintSample(picture, c.Format);
    const std::string bytes = TPNGImage().Compress(picture);
    const TPNGFile png = ReadPNG(bytes);
    EXPECT_TRUE(png.Signature);
    std::vector<std::string> types = {"IHDR"};
    if (c.PaletteEntries) types.push_back("PLTE");
    // With or without PLTE, pHYs stays third from the end, which the index into the chunks below
    // relies on. The exact list also demands a single IDAT chunk.
    types.insert(types.end(), {"pHYs", "IDAT", "IEND"});
    EXPECT_EQ(png.Types(), types);
    for (const auto& chunk : png.Chunks) EXPECT_TRUE(chunk.CrcGood) << chunk.Type;
    EXPECT_EQ(png.Chunks.back().Data, "");
    // A zero length, the type and the checksum: the file must end with these 12 bytes, with
    // nothing after them.
    EXPECT_EQ(bytes.substr(bytes.size() - 12), Hex("00 00 00 00 49 45 4E 44 AE 42 60 82"));
    EXPECT_EQ(png.Width, 37u);
    EXPECT_EQ(png.Height, 9u);
    EXPECT_EQ(png.ColourType, c.ColourType);
    EXPECT_EQ(png.BitDepth, c.BitDepth);
    EXPECT_EQ(png.Compression, 0);
    EXPECT_EQ(png.Filter, 0);
    EXPECT_EQ(png.Interlace, 0);
    // Exactly the bitmap's palette, in its order.
    EXPECT_EQ(png.Palette, std::vector<TColor>(picture.Palette().begin(), picture.Palette().end()));
    EXPECT_EQ(png.Palette.size(), c.PaletteEntries);
    // 3780 pixels a metre both ways, as the bitmap file has.
    EXPECT_EQ(png.Chunks[types.size() - 3].Data, Hex("00 00 0E C4 00 00 0E C4 01"));
    ASSERT_EQ(png.Error, "");
    // Counts every differing pixel, but only the first three are printed.
    int wrong = 0;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        if (png.Pixel(x, y) != picture.Pixel(x, y) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << png.Pixel(x, y) << " instead of "
                        << picture.Pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PNGImage, FifteenAndSixteenBitChannelsWidenAsTheBitmapReadsThem) {
  // The top bits repeated below them: 5 bits 00100 give 00100001 (33), 6 bits 001000 give
  // 00100000 (32) and 000001 give 4; all ones give 255.
  struct TCase {
    TPixelFormat Format;
    // At 15 bits 0x27 (00100111) keeps 00100 and reads 0x21; at 16 bits 0x04 reads 0 in the
    // five-bit channels and 4 in green.
    TColor Stored, Read;
  } cases[] = {
      {pf15bit, 0x212121, 0x212121}, {pf15bit, 0x272727, 0x212121}, {pf15bit, 0xFFFFFF, 0xFFFFFF},
      {pf16bit, 0x040404, 0x000400}, {pf16bit, 0x212121, 0x212021}, {pf16bit, 0xF8FCF8, 0xFFFFFF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Format) + " " + std::to_string(c.Stored));
    TBitmap picture;
    picture.SetSize(1, 1);
    picture.SetPixelFormat(c.Format);
    picture.SetPixel(0, 0, c.Stored);
    // Settles the bitmap's own rounding first, so that a later mismatch points at the PNG.
    ASSERT_EQ(picture.Pixel(0, 0), c.Read);
    const TPNGFile png = ReadPNG(TPNGImage().Compress(picture));
    ASSERT_EQ(png.Error, "");
    EXPECT_EQ(png.Pixel(0, 0), c.Read);
  }
}

TEST(PNGImage, TheSamePictureGivesTheSameBytesWhereverItGoes) {
  TBitmap picture;
  PaintSample(picture, pf24bit);
  const std::string bytes = TPNGImage().Compress(picture);
  EXPECT_EQ(TPNGImage().Compress(picture), bytes);
  TMemoryStream stream;
  // Bytes already in the stream must stay, with the image following them.
  stream.Write("head");
  TPNGImage().SaveBitmapToStream(picture, stream);
  EXPECT_EQ(std::string(stream.Bytes()), "head" + bytes);
  test::TTempDir dir;
  TPNGImage().SaveBitmapToFile(picture, dir.File("a.png"));
  EXPECT_EQ(test::ReadFile(dir.File("a.png")), bytes);
}

TEST(PNGImage, WhatLibpngRefusesIsAnExceptionAndTheNextImageIsWhole) {
  TBitmap empty;
  // No size is set, so the width is zero.
  empty.SetPixelFormat(pf24bit);
  try {
    TPNGImage().Compress(empty);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot compress the PNG image: Invalid IHDR data (Image width is zero in IHDR)");
  }
  // Compressed after the failure, to show that nothing of it carries over.
  TBitmap picture;
  PaintSample(picture, pf8bit);
  const TPNGFile png = ReadPNG(TPNGImage().Compress(picture));
  EXPECT_EQ(png.Error, "");
  EXPECT_EQ(png.Types().front(), "IHDR");
  EXPECT_EQ(png.Width, 37u);
}

}  // namespace
}  // namespace velto
