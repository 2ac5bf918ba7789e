// The drawings of a report in both web writers' pages, as headless Chromium shows them: every line,
// box and picture where the report put it, the pictures' pixels those of their files scaled to their
// boxes, the text drawn over a box above it, every run still in its place; and html5lib finds each
// link's target and each picture's alternative text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/graphics_report.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "platform/classlib/picture_pixels.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::ShellQuote;
using test::TTempDir;

constexpr double PxPerMm = test::PixelsPerMm;
constexpr double Tolerance = 0.5;  // mm

// Page (a web page) as headless Chromium shows it in a window of A4's size at 96 pixels per inch.
test::TPicture Screenshot(const TTempDir& Dir, const std::string& Page) {
  const std::string png = Dir.File("screen.png");
  std::string out;
  const std::string chromium =
      "timeout 120 " + test::FindProgram("chromium") +
      " --headless --disable-gpu --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --hide-scrollbars"
      " --force-device-scale-factor=1 --window-size=793,1122 --user-data-dir=" +
      ShellQuote(Dir.File("chromium-profile")) + (::geteuid() == 0 ? " --no-sandbox" : "") +
      " --screenshot=" + ShellQuote(png) + " " + ShellQuote("file://" + Page) + " 2>&1";
  EXPECT_EQ(test::RunCommand(chromium, &out), 0) << out;
  return test::DecodePicture(png, Dir.Path().string());
}

std::string ShowMm(double Left, double Top, double Right, double Bottom) {
  std::ostringstream s;
  s.precision(2);
  s << std::fixed << "(" << Left << ", " << Top << ")-(" << Right << ", " << Bottom << ") mm";
  return s.str();
}

// The rectangle, in millimetres, of the pixels near Colour within Box widened by Margin mm;
// false when there are none.
bool InkOf(const test::TPicture& Shot, const test::TBox& Box, TColor Colour, double Margin,
           test::TBox& Found) {
  const int x0 = std::max(0, static_cast<int>((Box.Left - Margin) * PxPerMm));
  const int x1 = std::min(Shot.Width, static_cast<int>(std::ceil((Box.Right + Margin) * PxPerMm)));
  const int y0 = std::max(0, static_cast<int>((Box.Top - Margin) * PxPerMm));
  const int y1 = std::min(Shot.Height, static_cast<int>(std::ceil((Box.Bottom + Margin) * PxPerMm)));
  int left = x1, right = -1, top = y1, bottom = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (test::ColourDifference(Shot.Pixel(x, y), Colour) <= 32) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return false;
  Found.Left = left / PxPerMm, Found.Right = (right + 1) / PxPerMm;
  Found.Top = top / PxPerMm, Found.Bottom = (bottom + 1) / PxPerMm;
  return true;
}

// How far, on average per channel, the shot's pixels differ from Picture scaled to the rectangle
// (in pixels) Left, Top, Width, Height, over white, leaving out the two pixels next to its edges.
double PictureDifference(const test::TPicture& Shot, const TPicturePixels& Picture, double Left, double Top,
                         double Width, double Height) {
  auto sample = [&](double U, double V, int Channel) {
    U = std::clamp(U, 0.0, Picture.Width - 1.0), V = std::clamp(V, 0.0, Picture.Height - 1.0);
    const int u0 = static_cast<int>(U), v0 = static_cast<int>(V);
    const int u1 = std::min(u0 + 1, Picture.Width - 1), v1 = std::min(v0 + 1, Picture.Height - 1);
    const double fu = U - u0, fv = V - v0;
    auto at = [&](int u, int v) {
      const std::uint8_t* p = &Picture.Rgba[4 * (static_cast<std::size_t>(v) * Picture.Width + u)];
      const double alpha = p[3] / 255.0;
      return p[Channel] * alpha + 255 * (1 - alpha);  // over white
    };
    return (at(u0, v0) * (1 - fu) + at(u1, v0) * fu) * (1 - fv) +
           (at(u0, v1) * (1 - fu) + at(u1, v1) * fu) * fv;
  };
  double sum = 0;
  long count = 0;
  for (int y = static_cast<int>(Top) + 2; y < static_cast<int>(Top + Height) - 2; ++y)
    for (int x = static_cast<int>(Left) + 2; x < static_cast<int>(Left + Width) - 2; ++x) {
      const double u = (x + 0.5 - Left) / Width * Picture.Width - 0.5;
      const double v = (y + 0.5 - Top) / Height * Picture.Height - 0.5;
      const TColor c = Shot.Pixel(x, y);
      for (int ch = 0; ch < 3; ++ch)
        sum += std::abs(static_cast<double>((c >> (8 * ch)) & 0xFF) - sample(u, v, ch));
      count += 3;
    }
  return count ? sum / count : 255;
}

// Every fault of the drawings of page Page in its screenshot, one line each.
std::vector<std::string> CheckDrawings(const test::TPicture& Shot, int Page,
                                       const std::vector<test::TExpectedDrawing>& Drawings) {
  std::vector<std::string> faults;
  for (const test::TExpectedDrawing& d : Drawings) {
    if (d.Box.Page != Page) continue;
    const test::TBox& e = d.Box;
    const std::string what = std::string(d.Kind == TRecordingItemKind::Line  ? "line"
                                         : d.Kind == TRecordingItemKind::Box ? "box"
                                                                             : "picture") +
                             " " + std::to_string(d.Order) + " at " +
                             ShowMm(e.Left, e.Top, e.Right, e.Bottom);
    if (d.Kind != TRecordingItemKind::Picture) {
      test::TBox found;
      if (!InkOf(Shot, e, d.Color, 1.5, found)) {
        faults.push_back(what + ": not shown");
        continue;
      }
      if (std::abs(found.Left - e.Left) > Tolerance || std::abs(found.Right - e.Right) > Tolerance ||
          std::abs(found.Top - e.Top) > Tolerance || std::abs(found.Bottom - e.Bottom) > Tolerance)
        faults.push_back(what + ": shown at " + ShowMm(found.Left, found.Top, found.Right, found.Bottom));
      if (d.Dashed) {
        // Along the line, gaps between dashes: pixels of the line's row without its colour.
        const int y = static_cast<int>((e.Top + e.Bottom) / 2 * PxPerMm);
        int gaps = 0;
        for (int x = static_cast<int>(e.Left * PxPerMm) + 1; x < static_cast<int>(e.Right * PxPerMm) - 1; ++x)
          gaps += test::ColourDifference(Shot.Pixel(x, y), d.Color) > 128;
        if (gaps < (e.Right - e.Left) * PxPerMm / 4)
          faults.push_back(what + ": not dashed (" + std::to_string(gaps) + " pixels of gaps)");
      }
      continue;
    }
    // A picture: its pixels the source's scaled to its box, best at a shift of at most half a
    // millimetre from its place.
    const TPicturePixels pixels = DecodePicture(d.Picture);
    const double width = (e.Right - e.Left) * PxPerMm, height = (e.Bottom - e.Top) * PxPerMm;
    double best = 255, bestDx = 0, bestDy = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const double diff =
            PictureDifference(Shot, pixels, e.Left * PxPerMm + dx, e.Top * PxPerMm + dy, width, height);
        if (diff < best) best = diff, bestDx = dx, bestDy = dy;
      }
    // Chromium's smoothing differs from the bilinear scaling of the check by 1 to 3 on average.
    if (best > 4)
      faults.push_back(what + ": pixels differ from the picture's by " + std::to_string(best) +
                       " on average");
    if (std::hypot(bestDx, bestDy) / PxPerMm > Tolerance)
      faults.push_back(what + ": shown shifted by (" + std::to_string(bestDx) + ", " +
                       std::to_string(bestDy) + ") pixels");
  }
  return faults;
}

// The report's runs of page Page, as a reader of that page alone finds them (on its page 1).
std::vector<test::TExpectedRun> RunsOfPage(const std::vector<test::TExpectedRun>& Runs, int Page) {
  std::vector<test::TExpectedRun> runs;
  for (test::TExpectedRun run : Runs)
    if (run.Box.Page == Page) run.Box.Page = 1, runs.push_back(run);
  return runs;
}

// The A and IMG elements of a page as html5lib reads them: "A", href and text, or "IMG", src and
// alt, tab-separated, one element a line.
constexpr const char* ElementsScript = R"(import sys, html5lib
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), namespaceHTMLElements=False)
for e in doc.iter():
    if e.tag == 'a':
        print('A\t%s\t%s' % (e.get('href'), ''.join(e.itertext())))
    elif e.tag == 'img':
        print('IMG\t%s\t%s' % (e.get('src'), e.get('alt')))
)";

std::vector<std::vector<std::string>> ElementsOf(const TTempDir& Dir, const std::string& Page) {
  test::WriteFile(Dir.File("elements.py"), ElementsScript);
  std::string out;
  EXPECT_EQ(
      test::RunCommand(
          "/usr/bin/python3 " + ShellQuote(Dir.File("elements.py")) + " " + ShellQuote(Page) + " 2>&1", &out),
      0)
      << out;
  std::vector<std::vector<std::string>> elements;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    elements.push_back(fields);
  }
  return elements;
}

template <class TFilter>
void CheckGraphicsReport(const test::TPlacementRules& Rules) {
  VELTO_REQUIRE_READERS("chromium", "pdftotext", "/usr/bin/python3");
  TTempDir dir;
  const std::vector<test::TPage> report = test::GraphicsReport();
  {
    TFilter filter(dir.File("graphics.htm"));
    test::RunJob(filter, report, 2100, 2970, true);
    EXPECT_EQ(filter.WrittenFiles(),
              (std::vector<std::string>{dir.File("RPT_0001.png"), dir.File("RPT_0002.jpg"),
                                        dir.File("RPT0001.HTM"), dir.File("RPT0002.HTM")}));
  }
  // Each picture's file holds its bytes as they came; the logo of both pages is one file.
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"RPT0001.HTM", "RPT0002.HTM", "RPT_0001.png", "RPT_0002.jpg"}));
  EXPECT_EQ(test::ReadFile(dir.File("RPT_0001.png")), test::LogoPicture().Bytes());
  EXPECT_EQ(test::ReadFile(dir.File("RPT_0002.jpg")), test::PhotoPicture().Bytes());

  const std::vector<test::TExpectedDrawing> drawings = test::ExpectedDrawings(report);
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(report);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string file = dir.File(page == 1 ? "RPT0001.HTM" : "RPT0002.HTM");
    const test::TPicture shot = Screenshot(dir, file);
    ASSERT_EQ(shot.Width, 793);
    const std::vector<std::string> faults = CheckDrawings(shot, page, drawings);
    EXPECT_TRUE(faults.empty()) << test::Describe(faults);
    // The white headings, drawn after the navy band, over it.
    if (page == 1)
      for (const test::TExpectedRun& run : runs) {
        if (run.Box.Page != 1 || (run.Text != "Item" && run.Text != "Quantity" && run.Text != "Amount"))
          continue;
        int white = 0;
        for (int y = static_cast<int>(run.Box.Top * PxPerMm); y < run.Box.Bottom * PxPerMm; ++y)
          for (int x = static_cast<int>(run.Box.Left * PxPerMm); x < run.Box.Right * PxPerMm; ++x)
            white += test::ColourDifference(shot.Pixel(x, y), clWhite) < 48;
        EXPECT_GE(white, 15) << run.Text << " is not shown over the band";
      }
    // The text stays where it was without the drawings.
    const std::vector<test::TExpectedRun> pageRuns = RunsOfPage(runs, page);
    const std::vector<std::string> misplaced =
        test::CheckPlacement(pageRuns, test::ChromiumPrintedWords(dir, file), Rules);
    EXPECT_TRUE(misplaced.empty()) << test::Describe(misplaced);
  }

  // The links lead where the report said, the pictures have their descriptions.
  std::map<std::string, std::string> hrefs;  // by text, of both pages
  std::vector<std::string> images;
  for (const char* page : {"RPT0001.HTM", "RPT0002.HTM"})
    for (const std::vector<std::string>& e : ElementsOf(dir, dir.File(page))) {
      ASSERT_EQ(e.size(), 3u);
      if (e[0] == "A")
        hrefs[e[2]] = e[1];
      else
        images.push_back(e[1] + " " + e[2]);
    }
  for (const test::TExpectedLink& link : test::ExpectedLinks(report)) {
    SCOPED_TRACE(link.Text);
    ASSERT_TRUE(hrefs.count(link.Text));
    EXPECT_EQ(hrefs[link.Text], link.Link.IsWeb()
                                    ? link.Link.WebAddress()
                                    : "RPT000" + std::to_string(link.Link.TargetPage()) + ".HTM");
  }
  EXPECT_EQ(hrefs["Terms on page 2"], "RPT0002.HTM");
  EXPECT_EQ(hrefs["example.com"], test::GraphicsReportWebAddress);
  EXPECT_EQ(images, (std::vector<std::string>{"RPT_0001.png Velto logo", "RPT_0002.jpg The warehouse at dawn",
                                              "RPT_0001.png Velto logo"}));
}

constexpr double Px = 1 / test::PixelsPerMm;

TEST(WebDrawings, ChromiumShowsTheCSS2PagesDrawingsInPlace) {
  CheckGraphicsReport<TCSS2Filter>({.Edge = 2 * Px,
                                    .FarEdge = 2 * Px,
                                    .WidthShare = 0.015,
                                    .Top = 2 * Px,
                                    .UnitsPerMm = test::PixelsPerMm});
}

// The table pages set a 16-point title's glyphs a little above its cell's top (see
// web_placement_test).
TEST(WebDrawings, ChromiumShowsTheHTMLTablePagesDrawingsInPlace) {
  CheckGraphicsReport<THTMLFilter>({.Edge = 2 * Px,
                                    .FarEdge = 2 * Px,
                                    .WidthShare = 0.015,
                                    .Top = 3 * Px,
                                    .UnitsPerMm = test::PixelsPerMm});
}

// A slanted line is a rule turned about its first end: Chromium shows it along the line from end
// to end, as wide as its pen, and nothing of it beyond.
template <class TFilter>
void CheckSlantedLine() {
  VELTO_REQUIRE_READERS("chromium", "/usr/bin/python3");
  TTempDir dir;
  // From (20, 20) mm to (60, 50) mm: 50 mm long, at 36.87 degrees; 1 mm wide.
  {
    TFilter filter(dir.File("slant.htm"));
    test::RunJob(filter, {{test::MakeLine(200, 200, 600, 500, {10, clRed})}});
  }
  const test::TPicture shot = Screenshot(dir, dir.File("RPT0001.HTM"));
  std::vector<std::string> faults;
  for (double f = 0.02; f < 0.99; f += 0.04) {
    const double x = 20 + 40 * f, y = 20 + 30 * f;  // mm, on the line
    if (test::ColourDifference(shot.Pixel(static_cast<int>(x * PxPerMm), static_cast<int>(y * PxPerMm)),
                               clRed) > 32)
      faults.push_back("no line at " + ShowMm(x, y, x, y));
  }
  // The pen's half width across the line reaches 0.3 mm beyond the ends' x and 0.4 mm beyond
  // their y.
  test::TBox found;
  const test::TBox expected{1, 20 - 0.3, 20 - 0.4, 60 + 0.3, 50 + 0.4};
  if (!InkOf(shot, expected, clRed, 3, found))
    faults.push_back("not shown");
  else if (std::abs(found.Left - expected.Left) > Tolerance ||
           std::abs(found.Right - expected.Right) > Tolerance ||
           std::abs(found.Top - expected.Top) > Tolerance ||
           std::abs(found.Bottom - expected.Bottom) > Tolerance)
    faults.push_back("shown within " + ShowMm(found.Left, found.Top, found.Right, found.Bottom));
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

TEST(WebDrawings, ChromiumShowsACSS2SlantedLineAlongItsEnds) { CheckSlantedLine<TCSS2Filter>(); }
TEST(WebDrawings, ChromiumShowsAnHTMLTableSlantedLineAlongItsEnds) { CheckSlantedLine<THTMLFilter>(); }

}  // namespace
}  // namespace velto
