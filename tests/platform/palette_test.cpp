#include "platform/classlib/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/classlib/bitmap.h"
#include <velto/exceptions.h>

namespace velto {
namespace {

const TColor LightBlue = RGB(0xD9, 0xE1, 0xF2), Navy = RGB(0x1F, 0x38, 0x64);

// A true-colour picture of Width x Height, each pixel its colour from Paint(x, y).
template <class TPaint>
void Paint(TBitmap& B, int Width, int Height, TPaint&& Colour) {
  B.SetSize(Width, Height);
  B.SetPixelFormat(pf24bit);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) B.SetPixel(x, y, Colour(x, y));
}

TEST(Palette, KeptColoursComeFirstAndAFewOthersAreHeldExactly) {
  TBitmap b;
  // Navy and light blue, with a grey the page did not name and white.
  Paint(b, 4, 2, [](int X, int) {
    return X == 0 ? Navy : X == 1 ? LightBlue : X == 2 ? TColor{0x808080} : clWhite;
  });
  // Kept: white, the two blues, a repeat and a system colour (window text: black), which is
  // resolved and kept though the picture lacks it.
  const std::vector<TColor> kept = {clWhite, LightBlue, Navy, LightBlue, clWindowText};
  const std::vector<TColor> palette = ChoosePalette(b, kept);
  EXPECT_EQ(palette, (std::vector<TColor>{clWhite, LightBlue, Navy, clBlack, 0x808080}));
  b.ConvertToPalette(palette);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.RawPixel(0, 0), 2u);
  EXPECT_EQ(b.RawPixel(1, 1), 1u);
  EXPECT_EQ(b.Pixel(2, 0), TColor{0x808080});
  EXPECT_EQ(b.Pixel(3, 1), clWhite);
}

TEST(Palette, ManyColoursAreCutToTheEntriesLeftAndTheKeptOnesStayExact) {
  TBitmap b;
  // A gradient of 64 x 64 colours, with a navy square: far more colours than a palette holds.
  Paint(b, 64, 64, [](int X, int Y) {
    return X >= 60 && Y >= 60 ? Navy
                              : RGB(static_cast<std::uint8_t>(X * 4), static_cast<std::uint8_t>(Y * 4), 128);
  });
  const std::vector<TColor> palette = ChoosePalette(b, std::vector<TColor>{Navy, clWhite});
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[0], Navy);
  EXPECT_EQ(palette[1], clWhite);
  EXPECT_EQ(std::set<TColor>(palette.begin(), palette.end()).size(), 256u) << "no entry wasted on a repeat";
  TBitmap converted;
  Paint(converted, 64, 64, [&](int X, int Y) { return b.Pixel(X, Y); });
  converted.ConvertToPalette(palette);
  int worst = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const TColor a = b.Pixel(x, y), c = converted.Pixel(x, y);
      if (a == Navy) EXPECT_EQ(c, Navy);
      for (int shift : {0, 8, 16})
        worst = std::max(
            worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((c >> shift) & 0xFF)));
    }
  // 4096 colours over 254 boxes: each channel within about a box's side of its colour.
  EXPECT_LE(worst, 24);
  // A smaller palette is as long as asked for, the kept colours beyond it dropped.
  EXPECT_EQ(ChoosePalette(b, std::vector<TColor>{Navy, clWhite, clRed}, 2),
            (std::vector<TColor>{Navy, clWhite}));
  EXPECT_EQ(ChoosePalette(b, std::vector<TColor>{}, 16).size(), 16u);
}

TEST(Palette, AConvertedPictureGoesBackToTheDefaultPalettes) {
  TBitmap b;
  Paint(b, 2, 1, [](int X, int) { return X == 0 ? Navy : LightBlue; });
  b.ConvertToPalette(std::vector<TColor>{Navy, LightBlue});
  EXPECT_EQ(b.Palette().size(), 2u);
  b.SetPixelFormat(pf8bit);  // already 8 bits: the palette stays
  EXPECT_EQ(b.Palette().size(), 2u);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.Pixel(0, 0), Navy);
  EXPECT_EQ(b.Pixel(1, 0), LightBlue);
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(b.Palette().data(), DefaultPalette(8).data());
  EXPECT_NE(b.Pixel(0, 0), Navy);  // the fixed palette has no navy
}

TEST(Palette, APaletteOfNoneOrMoreThan256ColoursIsRefused) {
  TBitmap b;
  b.SetSize(1, 1);
  for (std::size_t n : {std::size_t{0}, std::size_t{257}}) {
    try {
      b.ConvertToPalette(std::vector<TColor>(n, clWhite));
      ADD_FAILURE() << n;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot give a bitmap a palette of " + std::to_string(n) + " colours: it holds 1 to 256");
    }
  }
  EXPECT_EQ(b.PixelFormat(), pfDevice);  // unchanged
}

}  // namespace
}  // namespace velto
