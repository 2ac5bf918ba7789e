// The drawings report as page pictures (PNG, bitmap and JPEG), read back by Pillow: every line,
// box and picture stands where the report put it, within a pixel at 96 per inch; the pictures'
// pixels are Pillow's own bilinear resize of their source to their box, blended over what lies
// below; the white headings drawn after the navy band show on it; and outside the drawings the
// pages are the pages of the report's texts alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/png_filter.h"
#include "interop/graphics_report.h"
#include "interop/pictures.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::ColourDifference;
using test::TExpectedDrawing;
using test::TPage;
using test::TTempDir;
using Image = test::TPicture;

enum class TKind { PNG, BMP, JPEG };

const char* KindName(TKind K) { return K == TKind::PNG ? "PNG" : K == TKind::BMP ? "BMP" : "JPEG"; }

TPageImageOptions& OptionsOf(TKind K) {
  if (K == TKind::PNG) return *VeltoFilters().PNGOptions;
  if (K == TKind::BMP) return *VeltoFilters().BMPOptions;
  return *VeltoFilters().JPEGOptions;
}

// The pages of Report exported by the writer of Kind at 24 bits, decoded by Pillow.
std::vector<Image> Export(TKind Kind, const std::vector<TPage>& Report, const TTempDir& Dir,
                          const std::string& Job) {
  TPageImageOptions& options = OptionsOf(Kind);
  options.PixelFormat = pf24bit;
  std::vector<std::string> files;
  const std::string name = Dir.File(Job + (Kind == TKind::PNG   ? ".png"
                                           : Kind == TKind::BMP ? ".bmp"
                                                                : ".jpg"));
  if (Kind == TKind::PNG) {
    TPNGFilter writer(name);
    test::RunJob(writer, Report);
    files = writer.WrittenFiles();
  } else if (Kind == TKind::BMP) {
    TBMPFilter writer(name);
    test::RunJob(writer, Report);
    files = writer.WrittenFiles();
  } else {
    TJPEGFilter writer(name);
    test::RunJob(writer, Report);
    files = writer.WrittenFiles();
  }
  options.PixelFormat = pf8bit;
  std::vector<Image> pages;
  for (const std::string& file : files) pages.push_back(test::DecodePicture(file, Dir.Path().string()));
  return pages;
}

// Millimetres in pixels at 96 per inch, unrounded.
double Px(double Mm) { return Mm * 96 / 25.4; }
int Nearest(double V) { return static_cast<int>(std::floor(V + 0.5)); }

// How near a colour read back must be to the colour drawn: exact for the lossless files; JPEG
// blurs a pixel-wide line into its neighbours.
int Tolerance(TKind K) { return K == TKind::JPEG ? 72 : 0; }

// Source scaled by Pillow (bilinear, on premultiplied alpha, as Image.resize does for RGBA) to
// Width x Height and laid over Below: its RGB pixels.
Image PillowScaled(const TTempDir& Dir, const std::string& Source, int Width, int Height, TColor Below) {
  const std::string script = Dir.File("scale.py"), png = Dir.File("scaled.png");
  test::WriteFile(script, R"(import sys
from PIL import Image
src, w, h, r, g, b, out = sys.argv[1:]
im = Image.open(src).convert('RGBA').resize((int(w), int(h)), Image.BILINEAR)
ground = Image.new('RGBA', im.size, (int(r), int(g), int(b), 255))
Image.alpha_composite(ground, im).convert('RGB').save(out)
)");
  std::string out;
  EXPECT_EQ(
      test::RunCommand("/usr/bin/python3 " + test::ShellQuote(script) + " " + test::ShellQuote(Source) + " " +
                           std::to_string(Width) + " " + std::to_string(Height) + " " +
                           std::to_string(Below & 0xFF) + " " + std::to_string((Below >> 8) & 0xFF) + " " +
                           std::to_string((Below >> 16) & 0xFF) + " " + test::ShellQuote(png) + " 2>&1",
                       &out),
      0)
      << out;
  return test::DecodePicture(png, Dir.Path().string());
}

// A stretch of pixels along a row (Horizontal) or a column that hold Colour: the first pixel and
// the one after the last, or {0, 0} when none does.
struct TSpan {
  int First = 0, End = 0;
};
TSpan SpanOf(const Image& P, bool Horizontal, int At, int From, int To, TColor Colour, int Tol) {
  TSpan s;
  bool any = false;
  for (int i = From; i < To; ++i) {
    const TColor c = Horizontal ? P.Pixel(i, At) : P.Pixel(At, i);
    if (ColourDifference(c, Colour) > Tol) continue;
    if (!any) s.First = i;
    any = true;
    s.End = i + 1;
  }
  return s;
}

// The stretch of Colour that holds the pixel Start, walked out from it along a row or column.
TSpan Around(const Image& P, bool Horizontal, int At, int Start, TColor Colour, int Tol) {
  auto holds = [&](int i) {
    return ColourDifference(Horizontal ? P.Pixel(i, At) : P.Pixel(At, i), Colour) <= Tol;
  };
  TSpan s{Start, Start};
  if (!holds(Start)) return s;
  while (s.First > -1 && holds(s.First - 1)) --s.First;
  s.End = Start + 1;
  while (s.End < 40000 && holds(s.End)) ++s.End;
  return s;
}

// The faults of a line: its ends, its width and its dashes.
void CheckLine(const Image& P, const TExpectedDrawing& D, int Tol, std::vector<std::string>& Faults,
               const std::string& Name) {
  const bool horizontal = D.Box.Bottom - D.Box.Top < D.Box.Right - D.Box.Left;
  const double from = Px(horizontal ? D.Box.Left : D.Box.Top),
               to = Px(horizontal ? D.Box.Right : D.Box.Bottom);
  const double lo = Px(horizontal ? D.Box.Top : D.Box.Left), hi = Px(horizontal ? D.Box.Bottom : D.Box.Right);
  const int width = std::max(1, Nearest(Px(D.PenWidth)));
  // The row (or column) across the line that holds most of it: its middle.
  int best = 0, bestCount = -1;
  for (int at = static_cast<int>(std::floor(lo)) - 2; at <= static_cast<int>(std::ceil(hi)) + 2; ++at) {
    int count = 0;
    for (int i = Nearest(from); i < Nearest(to); ++i)
      count += ColourDifference(horizontal ? P.Pixel(i, at) : P.Pixel(at, i), D.Color) <= Tol;
    if (count > bestCount) best = at, bestCount = count;
  }
  const TSpan along = SpanOf(P, horizontal, best, Nearest(from) - 6, Nearest(to) + 6, D.Color, Tol);
  if (std::abs(along.First - from) > 1 || std::abs(along.End - to) > 1)
    Faults.push_back(Name + ": runs from " + std::to_string(along.First) + " to " +
                     std::to_string(along.End) + " px, not " + std::to_string(from) + " to " +
                     std::to_string(to));
  const TSpan across = Around(P, !horizontal, along.First + 1, best, D.Color, Tol);
  // A line thinner than a pixel covers one.
  const double mid = (lo + hi) / 2, half = std::max(hi - lo, 1.0) / 2;
  if (std::abs(across.First - (mid - half)) > 1 || std::abs(across.End - (mid + half)) > 1)
    Faults.push_back(Name + ": covers " + std::to_string(across.First) + " to " + std::to_string(across.End) +
                     " px across, not " + std::to_string(mid - half) + " to " + std::to_string(mid + half));
  // Solid: no gap; dashed: 3 widths on and 3 off, from its start.
  int dashes = 0, gaps = 0;
  for (int i = along.First; i < along.End;) {
    const TSpan dash = Around(P, horizontal, best, i, D.Color, Tol);
    ++dashes;
    if (dash.End < along.End && std::abs(dash.End - dash.First - 3 * width) > 1)
      Faults.push_back(Name + ": a dash of " + std::to_string(dash.End - dash.First) + " px, not " +
                       std::to_string(3 * width));
    i = dash.End;
    while (i < along.End && ColourDifference(horizontal ? P.Pixel(i, best) : P.Pixel(best, i), D.Color) > Tol)
      ++i;
    if (i < along.End) ++gaps;
  }
  const int expected = D.Dashed ? static_cast<int>(std::ceil((to - from) / (6.0 * width))) : 1;
  if (std::abs(dashes - expected) > 1 || (!D.Dashed && gaps != 0))
    Faults.push_back(Name + ": " + std::to_string(dashes) + " dashes, not " + std::to_string(expected));
}

// The faults of a box: each of its four edges at its middle, a fill's end or a border's band.
void CheckBox(const Image& P, const TExpectedDrawing& D, int Tol, std::vector<std::string>& Faults,
              const std::string& Name) {
  const double l = Px(D.Box.Left), t = Px(D.Box.Top), r = Px(D.Box.Right), b = Px(D.Box.Bottom);
  const bool framed = D.PenWidth > 0;
  const double half = std::max(Px(D.PenWidth), 1.0) / 2;
  // Along a row or column near the box's top left corner, inside it, clear of its texts.
  const int row = Nearest(t) + 2 + (framed ? Nearest(2 * half) : 0),
            column = Nearest(l) + 2 + (framed ? Nearest(2 * half) : 0);
  auto check = [&](const char* Edge, double Want, double Got) {
    if (std::abs(Want - Got) > 1)
      Faults.push_back(Name + ": " + Edge + " edge at " + std::to_string(Got) + " px, not " +
                       std::to_string(Want));
  };
  if (!framed) {
    const TSpan across = Around(P, true, row, column, D.Color, Tol);
    const TSpan down = Around(P, false, column, row, D.Color, Tol);
    check("left", l, across.First), check("right", r, across.End);
    check("top", t, down.First), check("bottom", b, down.End);
    return;
  }
  const int midX = Nearest((l + r) / 2), midY = Nearest((t + b) / 2);
  const TSpan top = SpanOf(P, false, midX, Nearest(t) - 4, Nearest(t) + 4, D.Color, Tol);
  const TSpan bottom = SpanOf(P, false, midX, Nearest(b) - 4, Nearest(b) + 4, D.Color, Tol);
  const TSpan left = SpanOf(P, true, midY, Nearest(l) - 4, Nearest(l) + 4, D.Color, Tol);
  const TSpan right = SpanOf(P, true, midY, Nearest(r) - 4, Nearest(r) + 4, D.Color, Tol);
  check("top border's outer", t - half, top.First), check("top border's inner", t + half, top.End);
  check("bottom border's inner", b - half, bottom.First),
      check("bottom border's outer", b + half, bottom.End);
  check("left border's outer", l - half, left.First), check("left border's inner", l + half, left.End);
  check("right border's inner", r - half, right.First), check("right border's outer", r + half, right.End);
  // Inside the border the page shows through (no fill).
  if (ColourDifference(P.Pixel(column + 1, row + 1), clWhite) > Tol)
    Faults.push_back(Name + ": filled, though it has no fill");
}

// How far the picture at its best place within a pixel of its box differs from Pillow's resize
// of its source: the largest and the mean difference of a channel; the place in Offset.
struct TPictureMatch {
  int Largest = 256;
  double Mean = 256;
  int OffsetX = 0, OffsetY = 0;
};
TPictureMatch MatchPicture(const Image& P, const Image& Scaled, int Left, int Top) {
  TPictureMatch best;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int largest = 0;
      double total = 0;
      for (int y = 0; y < Scaled.Height; ++y)
        for (int x = 0; x < Scaled.Width; ++x) {
          const int d = ColourDifference(P.Pixel(Left + dx + x, Top + dy + y), Scaled.Pixel(x, y));
          largest = std::max(largest, d);
          total += d;
        }
      const double mean = total / (Scaled.Width * Scaled.Height);
      if (mean < best.Mean) best = {largest, mean, dx, dy};
    }
  return best;
}

// Checks a picture drawn in D's box over Below.
void CheckPicture(const TTempDir& Dir, const Image& P, const TExpectedDrawing& D, const std::string& Source,
                  TColor Below, TKind Kind, std::vector<std::string>& Faults, const std::string& Name) {
  const int left = Nearest(Px(D.Box.Left)), top = Nearest(Px(D.Box.Top));
  const int width = Nearest(Px(D.Box.Right)) - left, height = Nearest(Px(D.Box.Bottom)) - top;
  const Image scaled = PillowScaled(Dir, Source, width, height, Below);
  const TPictureMatch m = MatchPicture(P, scaled, left, top);
  // Pillow rounds its fixed-point sums where we round doubles, each direction, and the
  // colour below is blended once more: a level or two apart. JPEG's blocks move each pixel more
  // (the most in a shrunk photograph's fine detail), but not far on average.
  const bool fits = Kind == TKind::JPEG ? m.Mean <= 6 : m.Largest <= 3 && m.Mean <= 0.5;
  if (!fits || m.OffsetX != 0 || m.OffsetY != 0)
    Faults.push_back(Name + ": differs from Pillow's resize by " + std::to_string(m.Largest) + " at most, " +
                     std::to_string(m.Mean) + " on average, best " + std::to_string(m.OffsetX) + ", " +
                     std::to_string(m.OffsetY) + " px from its box");
}

class ImageDrawings : public ::testing::TestWithParam<TKind> {};

TEST_P(ImageDrawings, EveryLineBoxAndPictureIsWhereTheReportPutIt) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const TKind kind = GetParam();
  const std::vector<TPage> report = test::GraphicsReport();
  TTempDir dir;
  const std::vector<Image> pages = Export(kind, report, dir, "graphics");
  ASSERT_EQ(pages.size(), 2u);
  std::vector<std::string> faults;
  const int tol = Tolerance(kind);
  for (const TExpectedDrawing& d : test::ExpectedDrawings(report)) {
    const Image& page = pages[static_cast<std::size_t>(d.Box.Page - 1)];
    const std::string name = "page " + std::to_string(d.Box.Page) + " item " + std::to_string(d.Order);
    if (d.Kind == TRecordingItemKind::Line)
      CheckLine(page, d, tol, faults, name);
    else if (d.Kind == TRecordingItemKind::Box)
      CheckBox(page, d, tol, faults, name);
    else
      CheckPicture(dir, page, d,
                   test::TestDataPath(d.Picture.Format() == TPictureFormat::pfPNG ? "logo.png" : "photo.jpg"),
                   clWhite, kind, faults, name);
  }
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

// The headings come after the band: white ink on navy in each heading's place.
TEST_P(ImageDrawings, TheWhiteHeadingsShowOnTheNavyBand) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const std::vector<TPage> report = test::GraphicsReport();
  TTempDir dir;
  const std::vector<Image> pages = Export(GetParam(), report, dir, "graphics");
  ASSERT_EQ(pages.size(), 2u);
  TPage texts;
  for (const test::TRun& r : report[0])
    if (r.Kind == TRecordingItemKind::Text) texts.push_back(r);
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns({texts});
  int headings = 0;
  for (std::size_t i = 0; i < report[0].size(); ++i) {
    if (report[0][i].Font.Color != clWhite || report[0][i].Kind != TRecordingItemKind::Text) continue;
    ++headings;
    const test::TExpectedRun* run = nullptr;
    for (const auto& r : runs)
      if (r.Text == report[0][i].Text) run = &r;
    ASSERT_NE(run, nullptr) << report[0][i].Text;
    int white = 0, navy = 0;
    for (int y = Nearest(Px(run->Box.Top)); y < Nearest(Px(run->Box.Bottom)); ++y)
      for (int x = Nearest(Px(run->Box.Left)); x < Nearest(Px(run->Box.Right)); ++x) {
        const TColor c = pages[0].Pixel(x, y);
        white += ColourDifference(c, clWhite) <= 48;
        navy += ColourDifference(c, 0x64381F) <= 48;
      }
    EXPECT_GE(white, 20) << run->Text;
    EXPECT_GE(navy, white) << run->Text;
  }
  EXPECT_EQ(headings, 3);
}

// The formats whose pixels are exactly those drawn: JPEG's blocks carry a drawing's edges into the
// pixels around it.
class LosslessImageDrawings : public ImageDrawings {};

// Away from the drawings, every pixel is the one the report's texts alone give.
TEST_P(LosslessImageDrawings, OutsideTheDrawingsThePagesAreTheTextsAlone) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const TKind kind = GetParam();
  const std::vector<TPage> report = test::GraphicsReport();
  std::vector<TPage> texts;
  for (const TPage& page : report) {
    TPage only;
    for (const test::TRun& r : page)
      if (r.Kind == TRecordingItemKind::Text) only.push_back(r);
    texts.push_back(only);
  }
  TTempDir dir;
  const std::vector<Image> drawn = Export(kind, report, dir, "graphics");
  const std::vector<Image> plain = Export(kind, texts, dir, "texts");
  ASSERT_EQ(drawn.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  const std::vector<TExpectedDrawing> drawings = test::ExpectedDrawings(report);
  for (std::size_t p = 0; p < 2; ++p) {
    int changed = 0;
    std::string first;
    for (int y = 0; y < drawn[p].Height; ++y)
      for (int x = 0; x < drawn[p].Width; ++x) {
        if (drawn[p].Pixel(x, y) == plain[p].Pixel(x, y)) continue;
        const bool covered = std::any_of(drawings.begin(), drawings.end(), [&](const TExpectedDrawing& d) {
          const double grow = 1.5 + Px(d.PenWidth) / 2;
          return d.Box.Page == static_cast<int>(p) + 1 && x >= Px(d.Box.Left) - grow &&
                 x < Px(d.Box.Right) + grow && y >= Px(d.Box.Top) - grow && y < Px(d.Box.Bottom) + grow;
        });
        if (covered) continue;
        if (changed++ == 0) first = std::to_string(x) + ", " + std::to_string(y);
      }
    EXPECT_EQ(changed, 0) << "page " << p + 1 << ": first at " << first;
  }
}

// A local page for what the report lacks: the photograph drawn smaller than its pixels, and the
// logo's transparency over a coloured box rather than the white page.
TEST_P(ImageDrawings, PicturesShrinkAndBlendOverWhatIsBelow) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const TKind kind = GetParam();
  const TColor yellow = 0x40E0F0;
  const TPage page = {test::MakeBox(100, 100, 800, 400, yellow),
                      test::MakePicture(150, 150, 480, 240, test::LogoPicture()),
                      test::MakePicture(1000, 100, 200, 150, test::PhotoPicture())};
  TTempDir dir;
  const std::vector<Image> pages = Export(kind, {page}, dir, "local");
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::string> faults;
  const std::vector<TExpectedDrawing> drawings = test::ExpectedDrawings({page});
  ASSERT_EQ(drawings.size(), 3u);
  CheckPicture(dir, pages[0], drawings[1], test::TestDataPath("logo.png"), yellow, kind, faults,
               "logo over yellow");
  CheckPicture(dir, pages[0], drawings[2], test::TestDataPath("photo.jpg"), clWhite, kind, faults,
               "photo shrunk");
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

INSTANTIATE_TEST_SUITE_P(Pages, ImageDrawings, ::testing::Values(TKind::PNG, TKind::BMP, TKind::JPEG),
                         [](const auto& Info) { return std::string(KindName(Info.param)); });
INSTANTIATE_TEST_SUITE_P(Pages, LosslessImageDrawings, ::testing::Values(TKind::PNG, TKind::BMP),
                         [](const auto& Info) { return std::string(KindName(Info.param)); });

}  // namespace
}  // namespace velto
