// Lines, frames, fills and pictures on the canvas, pixel by pixel: the rules cover whole pixels
// where they are straight, dashes are 3 widths on and 3 off, the frame is centred on the edges,
// pictures are scaled as Pillow's bilinear resize scales them and blended over what is below at
// every depth, and nothing is drawn outside the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/classlib/bitmap.h"
#include "platform/classlib/canvas.h"
#include "platform/classlib/picture_scaling.h"

namespace velto {
namespace {

// The picture as rows of characters: '.' white, '#' black, 'y' yellow, '+' anything else.
std::string Art(const TBitmap& B) {
  std::string s;
  for (int y = 0; y < B.Height(); ++y) {
    for (int x = 0; x < B.Width(); ++x) {
      const TColor c = B.Pixel(x, y);
      s += c == clWhite ? '.' : c == clBlack ? '#' : c == clYellow ? 'y' : '+';
    }
    s += '\n';
  }
  return s;
}

std::string Rows(std::initializer_list<const char*> Lines) {
  std::string s;
  for (const char* l : Lines) (s += l) += '\n';
  return s;
}

struct TDrawCase {
  const char* Name;
  void (*Draw)(TCanvas&);
  std::string Expected;
};

class CanvasDrawing : public ::testing::TestWithParam<TDrawCase> {};

TEST_P(CanvasDrawing, CoversExactlyItsPixels) {
  TBitmap b;
  b.SetSize(12, 8);
  b.SetPixelFormat(pf24bit);
  GetParam().Draw(b.Canvas);
  EXPECT_EQ(Art(b), GetParam().Expected) << GetParam().Name;
}

const TDrawCase DrawCases[] = {
    {"a 1 px rule: the row that holds its centre, from end to end",
     [](TCanvas& C) { C.DrawLine(2, 3.0, 10, 3.0, 1, clBlack, false); },
     Rows({"............", "............", "............", "..########..", "............", "............",
           "............", "............"})},
    {"a 3 px rule: centred on its row, ends cut square",
     [](TCanvas& C) { C.DrawLine(1.4, 3.2, 9.6, 3.2, 3, clBlack, false); },
     Rows({"............", "............", ".#########..", ".#########..", ".#########..", "............",
           "............", "............"})},
    {"a 2 px vertical rule: the columns either side of its centre",
     [](TCanvas& C) { C.DrawLine(5.0, 7, 5.0, 1, 2, clBlack, false); },
     Rows({"............", "....##......", "....##......", "....##......", "....##......", "....##......",
           "....##......", "............"})},
    {"a dashed rule: 3 on, 3 off from its start, the last dash cut at its end",
     [](TCanvas& C) { C.DrawLine(0, 1.0, 11, 1.0, 1, clBlack, true); },
     Rows({"............", "###...###...", "............", "............", "............", "............",
           "............", "............"})},
    {"a dashed rule drawn right to left starts at the right",
     [](TCanvas& C) { C.DrawLine(12, 1.0, 0, 1.0, 1, clBlack, true); },
     Rows({"............", "...###...###", "............", "............", "............", "............",
           "............", "............"})},
    {"a dashed 2 px rule: dashes of 6 and gaps of 6",
     [](TCanvas& C) { C.DrawLine(0, 2.0, 12, 2.0, 2, clBlack, true); },
     Rows({"............", "######......", "######......", "............", "............", "............",
           "............", "............"})},
    {"a filled box with a 2 px border centred on its edges",
     [](TCanvas& C) {
       C.Brush.Color = clYellow;
       C.Brush.Style = TBrushStyle::bsSolid;
       C.FillRect(2.0, 2.0, 9.0, 6.0);
       C.FrameRect(2.0, 2.0, 9.0, 6.0, 2, clBlack, false);
     },
     Rows({"............", ".#########..", ".#########..", ".##yyyyy##..", ".##yyyyy##..", ".#########..",
           ".#########..", "............"})},
    {"a box and a rule beyond the picture's edges are clipped to it",
     [](TCanvas& C) {
       C.Brush.Color = clYellow;
       C.Brush.Style = TBrushStyle::bsSolid;
       C.FillRect(-5.0, -5.0, 3.0, 2.0);
       C.DrawLine(-1e9, 7.0, 1e9, 7.0, 3, clBlack, true);
       C.DrawLine(11.0, -40, 11.0, 4, 1, clBlack, false);
     },
     // The dashes keep their phase from the far start: -1e9 is 8 px after a period's start.
     Rows({"yyy........#", "yyy........#", "...........#", "...........#", "............", "............",
           "........####", "........####"})},
    {"nothing for a line of no width or no length",
     [](TCanvas& C) {
       C.DrawLine(1, 1, 9, 1, 0, clBlack, false);
       C.DrawLine(4, 4, 4, 4, 3, clBlack, false);
     },
     Rows({"............", "............", "............", "............", "............", "............",
           "............", "............"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, CanvasDrawing, ::testing::ValuesIn(DrawCases));

TEST(SlantedLine, IsAntiAliasedAlongItsCentre) {
  TBitmap b;
  b.SetSize(24, 14);
  b.SetPixelFormat(pf24bit);
  b.Canvas.DrawLine(1, 1, 23, 12, 2, clBlack, false);
  const double dx = 22, dy = 11, length = std::hypot(dx, dy);
  int partial = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const double px = x + 0.5 - 1, py = y + 0.5 - 1;
      const double along = (px * dx + py * dy) / length, off = std::abs(py * dx - px * dy) / length;
      const unsigned grey = b.Pixel(x, y) & 0xFF;
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      if (off > 1.8 || along < -0.8 || along > length + 0.8) EXPECT_EQ(b.Pixel(x, y), clWhite);
      if (off < 0.4 && along > 0.8 && along < length - 0.8) EXPECT_LE(grey, 32u);
      partial += grey > 32 && grey < 224;
    }
  EXPECT_GE(partial, 10);  // the edges are blended, not stepped
}

TEST(SlantedLine, DashedHasGapsOfThreeWidths) {
  TBitmap b;
  b.SetSize(40, 40);
  b.SetPixelFormat(pf24bit);
  b.Canvas.DrawLine(2, 2, 38, 38, 1, clBlack, true);
  // Along the diagonal, 3 px on and 3 off: pixel (i, i) is about i * 1.41 from the start.
  for (int i = 2; i < 38; ++i) {
    const double along = (i + 0.5 - 2) * std::sqrt(2.0);
    const double phase = std::fmod(along, 6);
    if (phase > 0.7 && phase < 2.3) EXPECT_LT(b.Pixel(i, i) & 0xFF, 128u) << i;
    if (phase > 3.7 && phase < 5.3) EXPECT_EQ(b.Pixel(i, i), clWhite) << i;
  }
}

TPicturePixels Pixels(int Width, int Height, std::vector<std::uint8_t> Rgba) {
  return TPicturePixels{Width, Height, std::move(Rgba)};
}

std::vector<int> Channel(const TScaledPixels& S, int C) {
  std::vector<int> v;
  for (std::size_t i = static_cast<std::size_t>(C); i < S.Rgba.size(); i += 4) v.push_back(S.Rgba[i]);
  return v;
}

// The values are Pillow's: Image.resize(..., BILINEAR) of the same pixels.
TEST(PictureScaling, UpAndDownAsPillowsBilinearResize) {
  const TPicturePixels two = Pixels(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
  const TScaledPixels up = ScalePixels(two, 4, 1, TRect{0, 0, 4, 1});
  EXPECT_EQ(Channel(up, 0), (std::vector<int>{0, 64, 191, 255}));
  const TPicturePixels four =
      Pixels(4, 1, {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255});
  // Shrunk, each pixel averages the source under it and beside it, none is picked.
  EXPECT_EQ(Channel(ScalePixels(four, 2, 1, TRect{0, 0, 2, 1}), 0), (std::vector<int>{36, 219}));
  // A transparent pixel lends no colour: red beside transparent blue fades out as red.
  const TPicturePixels fade = Pixels(2, 1, {255, 0, 0, 255, 0, 0, 255, 0});
  const TScaledPixels faded = ScalePixels(fade, 4, 1, TRect{0, 0, 4, 1});
  EXPECT_EQ(Channel(faded, 3), (std::vector<int>{255, 191, 64, 0}));
  EXPECT_EQ(Channel(faded, 0), (std::vector<int>{255, 191, 64, 0}));  // premultiplied
  EXPECT_EQ(Channel(faded, 2), (std::vector<int>{0, 0, 0, 0}));
}

TEST(PictureScaling, APartIsThePartOfTheWhole) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 7 * 5; ++i)
    for (int c = 0; c < 4; ++c) rgba.push_back(static_cast<std::uint8_t>((i * 37 + c * 71) % 256));
  const TPicturePixels source = Pixels(7, 5, rgba);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{19, 13}, {3, 2}, {7, 5}}) {
    const TScaledPixels whole = ScalePixels(source, w, h, TRect{0, 0, w, h});
    const TRect part{1, 1, w - 1, h};
    const TScaledPixels some =
        ScalePixels(source, w, h, TRect{part.Left, part.Top, part.Right, part.Bottom + 5});
    ASSERT_EQ(some.Part, part);  // clipped to the whole
    for (int y = part.Top; y < part.Bottom; ++y)
      for (int x = part.Left; x < part.Right; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(some.Rgba[((y - part.Top) * (part.Right - part.Left) + (x - part.Left)) * 4 + c],
                    whole.Rgba[(y * w + x) * 4 + c])
              << w << " x " << h << " at " << x << ", " << y;
  }
  EXPECT_TRUE(ScalePixels(source, 5, 5, TRect{6, 0, 9, 5}).Rgba.empty());
}

// Half-transparent red over a blue picture, at every depth: what SetPixel stores for the colour
// blended over the colour the pixel held.
TEST(PictureScaling, BlendsOverWhatIsBelowAtEveryDepth) {
  const TPicturePixels red = Pixels(1, 1, {255, 0, 0, 128});
  const TScaledPixels scaled = ScalePixels(red, 3, 2, TRect{0, 0, 3, 2});
  ASSERT_EQ(Channel(scaled, 3), (std::vector<int>{128, 128, 128, 128, 128, 128}));
  for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TBitmap b, expected;
    for (TBitmap* p : {&b, &expected}) {
      p->SetSize(4, 3);
      p->SetPixelFormat(format);
      p->Canvas.Brush.Color = 0xC08040;
      p->Canvas.FillRect(TRect{0, 0, 4, 3});
    }
    const TColor below = b.Pixel(0, 0);
    auto mix = [](unsigned Premultiplied, unsigned Below) {
      return Premultiplied + (Below * 127 + 127) / 255;
    };
    const TColor blended =
        mix(128, below & 0xFF) | mix(0, (below >> 8) & 0xFF) << 8 | mix(0, below >> 16) << 16;
    // Drawn one pixel up and left of the picture: its top row and left column fall outside.
    b.Canvas.DrawPixels(-1, -1, scaled);
    for (int y = 0; y < 1; ++y)
      for (int x = 0; x < 2; ++x) expected.SetPixel(x, y, blended);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
  }
}

TEST(PictureScaling, AnOpaquePictureReplacesWhatIsBelow) {
  const TPicturePixels green = Pixels(1, 1, {0, 128, 0, 255});
  TBitmap b;
  b.SetSize(3, 3);
  b.SetPixelFormat(pf8bit);
  b.Canvas.DrawPixels(1, 1, ScalePixels(green, 5, 5, TRect{0, 0, 2, 2}));
  TBitmap expected;
  expected.SetSize(3, 3);
  expected.SetPixelFormat(pf8bit);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) expected.SetPixel(x, y, 0x008000);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.RawPixel(x, y), expected.RawPixel(x, y)) << x << ", " << y;
}

}  // namespace
}  // namespace velto
