#include "interop/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/test_support.h"

namespace velto::test {

namespace {
// Writes the pixels of a picture as R, G, B bytes, rows top-down, saves it as PNG when asked,
// and prints its format and size.
constexpr const char* DecodeScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
rgb = im.convert('RGB')
open(sys.argv[2], 'wb').write(rgb.tobytes())
if len(sys.argv) > 3:
    rgb.save(sys.argv[3])
print(im.format, rgb.size[0], rgb.size[1])
)";
}  // namespace

TColor TPicture::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= Width || Y >= Height) return clWhite;
  // Rows have no padding: with Width 10, pixel (2, 1) starts at byte 3 * (10 + 2) = 36.
  const std::size_t at = 3 * (static_cast<std::size_t>(Y) * Width + X);
  return static_cast<std::uint8_t>(RGB[at]) | static_cast<std::uint8_t>(RGB[at + 1]) << 8 |
         static_cast<std::uint8_t>(RGB[at + 2]) << 16;
}

TPicture DecodePicture(const std::string& Path, const std::string& Scratch, const std::string& Png) {
  const std::string script = Scratch + "/decode.py", raw = Scratch + "/pixels.rgb";
  WriteFile(script, DecodeScript);
  std::string command = "/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(Path) + " " + ShellQuote(raw);
  if (!Png.empty()) command += " " + ShellQuote(Png);
  std::string out;
  EXPECT_EQ(RunCommand(command + " 2>&1", &out), 0) << out;
  TPicture p;
  std::istringstream(out) >> p.Format >> p.Width >> p.Height;
  p.RGB = ReadFile(raw);
  EXPECT_EQ(p.RGB.size(), 3u * p.Width * p.Height);
  return p;
}

int ColourDifference(TColor A, TColor B) {
  int d = 0;
  // The channels are compared apart, so 0x800000 against 0 gives 128.
  for (int s : {0, 8, 16})
    d = std::max(d, std::abs(static_cast<int>((A >> s) & 0xFF) - static_cast<int>((B >> s) & 0xFF)));
  return d;
}

namespace {

// A stretch of a picture in pixels, fractions kept.
struct TRoom {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  // Whether pixel (X, Y), which covers [X, X + 1) x [Y, Y + 1), meets the room grown by Grow.
  bool Meets(int X, int Y, double Grow = 0) const {
    return X + 1 > Left - Grow && X < Right + Grow && Y + 1 > Top - Grow && Y < Bottom + Grow;
  }
};

bool RoomsOverlap(const TRoom& A, const TRoom& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Where a run must show, in pixels.
struct TPlace {
  TRoom Box;       // the line: from the text's left edge, its width, from the top of the line to its foot
  TRoom Ink;       // its outlines' ink
  TRoom Room;      // where any of its pixels may lie
  double Far = 0;  // how far its far edge may stand from the expected one (hinted widths)
};

// The columns and rows that pixels of a run cover in the picture.
struct TExtent {
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // Right and Bottom outside it
  int Count = 0;
  void Add(int X, int Y) {
    Left = std::min(Left, X), Right = std::max(Right, X + 1), Top = std::min(Top, Y),
    Bottom = std::max(Bottom, Y + 1);
    ++Count;
  }
};

}  // namespace

std::vector<std::string> CheckPictureRuns(const TPicture& Picture, const std::vector<TExpectedRun>& Runs,
                                          const std::vector<TRun>& Drawn, const TPictureRules& Rules) {
  constexpr double px = PixelsPerMm;
  constexpr int Reach = 6;  // pixels around a run's room looked at for ink astray
  std::vector<TPlace> places;
  for (const TExpectedRun& r : Runs) {
    TPlace p;
    // The picture starts a run at whole pixels: its left edge and top are truncated, and the rest
    // of the run follows them.
    const double dx = std::floor(r.Box.Left * px) - r.Box.Left * px,
                 dy = std::floor(r.Box.Top * px) - r.Box.Top * px;
    p.Box = {r.Box.Left * px + dx, r.Box.Top * px + dy, r.Box.Right * px + dx, r.Box.Bottom * px + dy};
    const double baseline = r.Baseline * px + dy;
    p.Ink = {p.Box.Left + r.InkLeft * px, baseline - r.InkAbove * px, p.Box.Left + r.InkRight * px,
             baseline + r.InkBelow * px};
    p.Far = Rules.Exact + Rules.FarShare * r.Width * px;
    const double farLeft = r.Alignment == taLeftJustify ? Rules.Exact : p.Far;
    const double farRight = r.Alignment == taRightJustify ? Rules.Exact : p.Far;
    p.Room = {std::min(p.Box.Left, p.Ink.Left) - farLeft, std::min(p.Box.Top, p.Ink.Top) - Rules.Exact,
              std::max(p.Box.Right, p.Ink.Right) + farRight,
              std::max(p.Box.Bottom, p.Ink.Bottom) + Rules.Exact};
    places.push_back(p);
  }
  std::vector<std::string> faults;
  for (std::size_t r = 0; r < Runs.size(); ++r) {
    const TPlace& place = places[r];
    const TColor background = Drawn[r].Background;
    // A pixel is ink when it stands out from the background by half the text's contrast with it,
    // or by the threshold, whichever is less: grey text loses none of its edges.
    const int threshold = std::min(Rules.Threshold, ColourDifference(Drawn[r].Font.Color, background) / 2);
    // A background is looked for where the picture can tell it from white.
    const bool shown = background != clWhite && ColourDifference(background, clWhite) > 2 * Rules.Noise;
    auto fault = [&](const std::string& What) { faults.push_back("\"" + Runs[r].Text + "\": " + What); };
    // Pixels in the room of another run, one this run does not overlap in the report, may be that
    // run's: they count for neither. Runs that overlap share their pixels.
    auto others = [&](int X, int Y, bool Overlapping) {
      for (std::size_t o = 0; o < Runs.size(); ++o)
        if (o != r && RoomsOverlap(places[r].Box, places[o].Box) == Overlapping && places[o].Room.Meets(X, Y))
          return true;
      return false;
    };
    TExtent ink, fill;
    int astray = 0;
    char where[64] = "";
    const TRoom& room = place.Room;
    const int x0 = static_cast<int>(std::floor(room.Left)) - Reach,
              x1 = static_cast<int>(std::ceil(room.Right)) + Reach;
    const int y0 = static_cast<int>(std::floor(room.Top)) - Reach,
              y1 = static_cast<int>(std::ceil(room.Bottom)) + Reach;
    auto looked = [&](int X, int Y) {
      return X >= 0 && Y >= 0 && X < Picture.Width && Y < Picture.Height && !others(X, Y, false);
    };
    // First the background, as far as it reaches; then the ink, told from the background inside
    // it and from the white page elsewhere.
    if (shown)
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          if (looked(x, y) && ColourDifference(Picture.Pixel(x, y), background) <= Rules.Noise) {
            if (room.Meets(x, y))
              fill.Add(x, y);
            else if (!others(x, y, true) && astray++ == 0)
              std::snprintf(where, sizeof where, " (the first at %d,%d)", x, y);
          }
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (!looked(x, y)) continue;
        // Along the background's edge a pixel may blend it with the page: ink there differs from both.
        auto within = [&](int Grow) {
          return fill.Count > 0 && x >= fill.Left - Grow && x < fill.Right + Grow && y >= fill.Top - Grow &&
                 y < fill.Bottom + Grow;
        };
        const TColor c = Picture.Pixel(x, y);
        const bool fromBackground = ColourDifference(c, background) > threshold;
        const bool fromPage = ColourDifference(c, clWhite) > threshold;
        if (!(within(0) ? fromBackground : within(1) ? fromBackground && fromPage : fromPage)) continue;
        if (room.Meets(x, y))
          ink.Add(x, y);
        else if (!others(x, y, true) && astray++ == 0)
          std::snprintf(where, sizeof where, " (the first at %d,%d)", x, y);
      }
    if (astray > 0) fault(std::to_string(astray) + " pixels of ink or background outside its room" + where);
    if (ink.Count == 0) {
      fault("no ink in its room");
      continue;
    }
    // The edges of Found (pixels) against Expected: the top and the edge alignment fixes within
    // Exact (and Slack), the far edge within Far.
    auto edges = [&](const char* What, const TExtent& Found, const TRoom& Expected, double Slack) {
      const double e = Rules.Exact + Slack, far = place.Far;
      bool out = std::abs(Found.Top - Expected.Top) > e;
      switch (Runs[r].Alignment) {
        case taRightJustify:
          out |= std::abs(Found.Right - Expected.Right) > e || std::abs(Found.Left - Expected.Left) > far;
          break;
        case taCenter:
          // The left edge, half the run's hinted width left of the centre, is truncated on its own.
          out |=
              std::abs((Found.Left + Found.Right) / 2.0 - (Expected.Left + Expected.Right) / 2) > e + 0.5 ||
              std::abs(Found.Left - Expected.Left) > far / 2 + e ||
              std::abs(Found.Right - Expected.Right) > far / 2 + e;
          break;
        default:
          out |= std::abs(Found.Left - Expected.Left) > e || std::abs(Found.Right - Expected.Right) > far;
      }
      if (out) {
        char s[200];
        std::snprintf(s, sizeof s,
                      "%s from x %d to %d, y %d to %d; expected from %.1f to %.1f, y %.1f to %.1f", What,
                      Found.Left, Found.Right, Found.Top, Found.Bottom, Expected.Left, Expected.Right,
                      Expected.Top, Expected.Bottom);
        fault(s);
      }
      return out;
    };
    edges("ink", ink, place.Ink, Rules.InkSlack);
    if (std::abs(ink.Bottom - place.Ink.Bottom) > Rules.Exact + Rules.InkSlack) {
      char s[120];
      std::snprintf(s, sizeof s, "ink down to y %d, its outlines' foot at %.1f", ink.Bottom,
                    place.Ink.Bottom);
      fault(s);
    }
    if (!shown) continue;
    if (fill.Count == 0) {
      fault("no background");
      continue;
    }
    edges("background", fill, place.Box, 0);
    // Inside the box, short of its edges, every row and column holds background, and a third of it
    // at least is background (bold white letters cover much of a short run).
    const TRoom inner = {place.Box.Left + place.Far, place.Box.Top + Rules.Exact, place.Box.Right - place.Far,
                         place.Box.Bottom - Rules.Exact};
    int all = 0, shaded = 0;
    std::vector<int> rows, columns;
    for (int y = static_cast<int>(std::ceil(inner.Top)); y + 1 <= inner.Bottom; ++y)
      for (int x = static_cast<int>(std::ceil(inner.Left)); x + 1 <= inner.Right; ++x) {
        ++all;
        if (ColourDifference(Picture.Pixel(x, y), background) > Rules.Noise) continue;
        ++shaded, rows.push_back(y), columns.push_back(x);
      }
    std::sort(rows.begin(), rows.end()), std::sort(columns.begin(), columns.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    const int height = static_cast<int>(inner.Bottom) - static_cast<int>(std::ceil(inner.Top));
    const int width = static_cast<int>(inner.Right) - static_cast<int>(std::ceil(inner.Left));
    if (3 * shaded < all || static_cast<int>(rows.size()) < height ||
        static_cast<int>(columns.size()) < width)
      fault("its background does not fill its box: " + std::to_string(shaded) + " of " + std::to_string(all) +
            " pixels");
  }
  // Nothing is drawn away from every run.
  int stray = 0;
  for (int y = 0; y < Picture.Height; ++y)
    for (int x = 0; x < Picture.Width; ++x)
      if (ColourDifference(Picture.Pixel(x, y), clWhite) > Rules.Threshold &&
          std::none_of(places.begin(), places.end(),
                       [&](const TPlace& p) { return p.Room.Meets(x, y, Reach); }))
        ++stray;
  if (stray > 0) faults.push_back(std::to_string(stray) + " ink pixels away from every run");
  return faults;
}

}  // namespace velto::test
