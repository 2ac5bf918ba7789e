// Colours and stacking read back from the readers' pixels: a small page of runs in hand-set text and
// background colours, and a run drawn over an earlier one, as poppler renders our PDF, as
// LibreOffice lays out and renders our RTF document, as Chromium prints our web pages, and as
// Pillow decodes our page pictures. Each run's box is where the reader's own text layer
// (pdftotext -bbox) puts its word, in a page picture where the run starts; inside it, the run's
// text colour must be drawn and its background must be the box's main colour; where the two
// overlapping runs meet, the later one's background must be on top.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/image/bmp_filter.h"
#include "formats/image/jpeg_filter.h"
#include "formats/image/png_filter.h"
#include "formats/pdf/pdf_filter.h"
#include "formats/rtf/rtf_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "support/test_support.h"
#include <velto/bmp_options.h>
#include <velto/jpeg_options.h>
#include <velto/png_options.h>

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

// A run of the colour page: the engine's colours (0x00BBGGRR) and, set by hand, the same colours as
// a reader shows them (RRGGBB).
struct TColourRun {
  double X, Y;  // tenths of a millimetre
  const char* Text;
  TColor Ink, Paper;
  const char* InkRGB;
  const char* PaperRGB;
};

// Every run is one word, so that its box is one word of the reader's text layer. The last two
// overlap: "Ontop" is drawn after "Underneath" and a millimetre above it, so that it belongs to an
// earlier line of the page than the run it covers.
const TColourRun ColourRuns[] = {
    {200, 200, "Crimson", 0x0000FF, 0xFFFFFF, "FF0000", "FFFFFF"},
    {1000, 200, "Ultramarine", 0xFF0000, 0x00FFFF, "0000FF", "FFFF00"},
    {200, 400, "Meadow", 0xFFFFFF, 0x008000, "FFFFFF", "008000"},
    {1000, 400, "Maroon", 0x000080, 0xC0C0C0, "800000", "C0C0C0"},
    // A report's light blue and navy, neither of which a fixed 256-colour palette holds.
    {200, 550, "Heading", 0x64381F, 0xF2E1D9, "1F3864", "D9E1F2"},
    {1000, 550, "Banner", 0xF2E1D9, 0x64381F, "D9E1F2", "1F3864"},
    {200, 700, "Underneath", 0x000000, 0xFFFF00, "000000", "00FFFF"},
    {330, 690, "Ontop", 0x000000, 0xFF00FF, "000000", "FF00FF"},
};
constexpr std::size_t Underneath = 6, Ontop = 7;

std::vector<test::TPage> ColourPage() {
  test::TPage page;
  for (const TColourRun& r : ColourRuns)
    page.push_back(
        test::MakeRun(r.X, r.Y, r.Text, test::MakeFont("Arial", 14, {}, r.Ink), taLeftJustify, r.Paper));
  return {page};
}

TColor FromRGB(const char* Hex) {
  unsigned rgb = 0;
  std::sscanf(Hex, "%x", &rgb);
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

std::string ShowRGB(TColor C) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X%02X%02X", C & 0xFF, C >> 8 & 0xFF, C >> 16 & 0xFF);
  return s;
}

constexpr int Dpi = 144;

struct TPixelBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

TPixelBox PixelsOf(const test::TBox& B) {
  auto px = [](double Mm) { return static_cast<int>(Mm / 25.4 * Dpi + 0.5); };
  // A pixel in from each edge: the edges blend the background with what lies around it.
  return {px(B.Left) + 1, px(B.Top) + 1, px(B.Right) - 1, px(B.Bottom) - 1};
}

// The colour most pixels of Box have.
TColor MainColour(const test::TPicture& P, const TPixelBox& Box) {
  std::map<TColor, int> count;
  for (int y = Box.Top; y < Box.Bottom; ++y)
    for (int x = Box.Left; x < Box.Right; ++x) ++count[P.Pixel(x, y)];
  TColor main = clWhite;
  int most = -1;
  for (const auto& [c, n] : count)
    if (n > most) main = c, most = n;
  return main;
}

// How many pixels of Box are within Reach of Colour.
int PixelsNear(const test::TPicture& P, const TPixelBox& Box, TColor Colour, int Reach) {
  int n = 0;
  for (int y = Box.Top; y < Box.Bottom; ++y)
    for (int x = Box.Left; x < Box.Right; ++x) n += test::ColourDifference(P.Pixel(x, y), Colour) <= Reach;
  return n;
}

// Renders Pdf's first page and reads its words; checks every run's colours, and the stacking of the
// overlapping runs where Stacked. Returns the faults, one line each.
std::vector<std::string> CheckColours(const TTempDir& Dir, const std::string& Pdf, bool Stacked) {
  std::vector<std::string> faults;
  std::string out;
  EXPECT_EQ(RunCommand("pdftoppm -r " + std::to_string(Dpi) + " -f 1 -l 1 -png -singlefile " +
                           ShellQuote(Pdf) + " " + ShellQuote(Dir.File("page")) + " 2>&1",
                       &out),
            0)
      << out;
  EXPECT_EQ(RunCommand("pdftotext -f 1 -l 1 -bbox " + ShellQuote(Pdf) + " - 2>&1", &out), 0) << out;
  const std::vector<test::TFoundWord> words = test::ParseWordBoxes(out);
  const test::TPicture page = test::DecodePicture(Dir.File("page.png"), Dir.Path().string());
  std::vector<TPixelBox> boxes(std::size(ColourRuns));
  std::vector<bool> found(std::size(ColourRuns), false);
  for (std::size_t r = 0; r < std::size(ColourRuns); ++r) {
    const TColourRun& run = ColourRuns[r];
    const auto word = std::find_if(words.begin(), words.end(),
                                   [&](const test::TFoundWord& W) { return W.Text == run.Text; });
    if (word == words.end()) {
      faults.push_back(std::string(run.Text) + ": not in the reader's text");
      continue;
    }
    found[r] = true;
    boxes[r] = PixelsOf(word->Box);
    const std::string where = std::string(run.Text) + " at [" + std::to_string(boxes[r].Left) + " " +
                              std::to_string(boxes[r].Top) + " " + std::to_string(boxes[r].Right) + " " +
                              std::to_string(boxes[r].Bottom) + "] px";
    // The glyphs' solid middles show the text colour itself: a few dozen pixels of it at least.
    const int ink = PixelsNear(page, boxes[r], FromRGB(run.InkRGB), 40);
    if (ink < 20)
      faults.push_back(where + ": " + std::to_string(ink) + " pixels of its text colour " + run.InkRGB);
    // The run that covers part of another is the main colour there, not the one beneath.
    if (r == Underneath) continue;
    const TColor main = MainColour(page, boxes[r]);
    if (test::ColourDifference(main, FromRGB(run.PaperRGB)) > 16)
      faults.push_back(where + ": background " + ShowRGB(main) + ", expected " + run.PaperRGB);
  }
  if (Stacked && found[Underneath] && found[Ontop]) {
    const TPixelBox& a = boxes[Underneath];
    const TPixelBox& b = boxes[Ontop];
    const TPixelBox both{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                         std::min(a.Bottom, b.Bottom)};
    if (both.Left >= both.Right || both.Top >= both.Bottom) {
      faults.push_back("the overlapping runs do not overlap");
    } else {
      const TColor main = MainColour(page, both);
      if (test::ColourDifference(main, FromRGB(ColourRuns[Ontop].PaperRGB)) > 16)
        faults.push_back("where Ontop (drawn later) covers Underneath: " + ShowRGB(main) + ", expected " +
                         ColourRuns[Ontop].PaperRGB);
    }
  }
  return faults;
}

std::string Lines(const std::vector<std::string>& L) {
  std::string out;
  for (const std::string& l : L) out += "  " + l + "\n";
  return out;
}

TEST(ColourReadback, PopplerShowsThePDFsColoursAndStacking) {
  VELTO_REQUIRE_READERS("pdftoppm", "pdftotext", "python3:PIL");
  TTempDir dir;
  const std::string pdf = dir.File("colours.pdf");
  {
    TPDFFilter filter(pdf);
    test::RunJob(filter, ColourPage());
  }
  const std::vector<std::string> faults = CheckColours(dir, pdf, true);
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

TEST(ColourReadback, LibreOfficeShowsTheRTFColours) {
  VELTO_REQUIRE_READERS("soffice", "pdftoppm", "pdftotext", "python3:PIL");
  TTempDir dir;
  {
    TRTFFilter filter(dir.File("colours.rtf"));
    test::RunJob(filter, ColourPage());
  }
  // The document flows: LibreOffice sets each run where its line and tab stop take it, so the
  // boxes come from its own text layer; overlapping runs do not overlap in a flow.
  std::string out;
  ASSERT_EQ(RunCommand("timeout 300 soffice --headless -env:UserInstallation=file://" +
                           ShellQuote(dir.File("profile")) + " --convert-to pdf --outdir " +
                           ShellQuote(dir.File("out")) + " " + ShellQuote(dir.File("colours.rtf")) + " 2>&1",
                       &out),
            0)
      << out;
  const std::vector<std::string> faults = CheckColours(dir, dir.File("out/colours.pdf"), false);
  EXPECT_TRUE(faults.empty()) << Lines(faults);
}

// Chromium prints the page as the page's own print rules ask: on A4 without margins, with its
// backgrounds (a print leaves them out unless the page asks for them).
std::string ChromiumPrint(const TTempDir& Dir, const std::string& Page) {
  const std::string pdf = Dir.File("print.pdf");
  std::string out;
  EXPECT_EQ(
      RunCommand("timeout 120 chromium --headless --disable-gpu --no-first-run"
                 " --disable-background-networking --disable-component-update --disable-sync"
                 " --user-data-dir=" +
                     ShellQuote(Dir.File("chromium-profile")) + (::geteuid() == 0 ? " --no-sandbox" : "") +
                     " --no-pdf-header-footer --print-to-pdf=" + ShellQuote(pdf) + " " +
                     ShellQuote("file://" + Page) + " 2>&1",
                 &out),
      0)
      << out;
  return pdf;
}

TEST(ColourReadback, ChromiumShowsTheWebPagesColoursAndTheCSS2Stacking) {
  VELTO_REQUIRE_READERS("chromium", "pdftoppm", "pdftotext", "python3:PIL");
  for (const bool css2 : {false, true}) {
    SCOPED_TRACE(css2 ? "CSS2" : "HTML table");
    TTempDir dir;
    if (css2) {
      TCSS2Filter filter(dir.File("colours.htm"));
      test::RunJob(filter, ColourPage());
    } else {
      THTMLFilter filter(dir.File("colours.htm"));
      test::RunJob(filter, ColourPage());
    }
    // A table sets its runs in cells: only the positioned runs of CSS2 overlap.
    const std::vector<std::string> faults =
        CheckColours(dir, ChromiumPrint(dir, dir.File("RPT0001.HTM")), css2);
    EXPECT_TRUE(faults.empty()) << Lines(faults);
  }
}

// The page pictures at the writers' default depths and at those asked for. A lossless picture
// holds every colour of the page exactly, at 8 bits too (the palette is the page's own); a JPEG
// image comes within the compression's reach of them, at 8 bits as well.
TEST(ColourReadback, PillowReadsThePagePicturesColoursAndStacking) {
  VELTO_REQUIRE_READERS("python3:PIL");
  struct TCase {
    const char* Format;  // the writer, by its command name
    int Bits;            // 0: the writer's default
    const char* Mode;    // Pillow's mode of the file: a palette picture at 8 bits
    int Reach;           // how far a decoded pixel may stray from the page's colour
  };
  const TCase cases[] = {
      {"bmp", 0, "P", 0},      // 8 bits
      {"bmp", 24, "RGB", 0},   //
      {"png", 0, "RGB", 0},    // 24 bits
      {"png", 8, "P", 0},      //
      {"jpeg", 0, "RGB", 24},  // 8 bits
      {"jpeg", 24, "RGB", 24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " at " + std::to_string(c.Bits) + " bits");
    TTempDir dir;
    const std::string format = c.Format;
    TPageImageOptions& options = format == "bmp"   ? static_cast<TPageImageOptions&>(BMPFilterOptions())
                                 : format == "png" ? static_cast<TPageImageOptions&>(PNGFilterOptions())
                                                   : static_cast<TPageImageOptions&>(JPEGFilterOptions());
    const TPixelFormat before = options.PixelFormat;
    if (c.Bits == 24) options.PixelFormat = pf24bit;
    if (c.Bits == 8) options.PixelFormat = pf8bit;
    std::string file;
    if (format == "bmp") {
      TBMPFilter filter(dir.File("colours.bmp"));
      test::RunJob(filter, ColourPage());
      file = dir.File("IMG0001.bmp");
    } else if (format == "png") {
      TPNGFilter filter(dir.File("colours.png"));
      test::RunJob(filter, ColourPage());
      file = dir.File("IMG0001.png");
    } else {
      TJPEGFilter filter(dir.File("colours.jpg"));
      test::RunJob(filter, ColourPage());
      file = dir.File("IMG0001.jpg");
    }
    options.PixelFormat = before;
    std::string mode;
    ASSERT_EQ(
        RunCommand(
            "/usr/bin/python3 -c 'import sys; from PIL import Image; print(Image.open(sys.argv[1]).mode)' " +
                ShellQuote(file) + " 2>&1",
            &mode),
        0)
        << mode;
    EXPECT_EQ(mode, std::string(c.Mode) + "\n");
    const test::TPicture page = test::DecodePicture(file, dir.Path().string());
    std::vector<std::string> faults;
    for (std::size_t r = 0; r < std::size(ColourRuns); ++r) {
      const TColourRun& run = ColourRuns[r];
      // The run's first letters and the background around them, inside its box: the run starts
      // at its place at 96 pixels per inch; its text is a line of 14-point letters.
      const int x = static_cast<int>(run.X / 254 * 96), y = static_cast<int>(run.Y / 254 * 96);
      const TPixelBox box{x + 1, y + 1, x + 41, y + 17};
      const std::string where = std::string(run.Text) + " at " + std::to_string(x) + ", " + std::to_string(y);
      // A JPEG image blurs the colour of thin strokes into their background (its chroma is kept at
      // half the resolution: blue on yellow comes out grey), so there a pixel of ink is one
      // nearer the text colour than the background.
      int ink = 0;
      for (int py = box.Top; py < box.Bottom; ++py)
        for (int px = box.Left; px < box.Right; ++px) {
          const TColor p = page.Pixel(px, py);
          ink += c.Reach == 0 ? p == FromRGB(run.InkRGB)
                              : test::ColourDifference(p, FromRGB(run.InkRGB)) <
                                    test::ColourDifference(p, FromRGB(run.PaperRGB));
        }
      if (ink < 20)
        faults.push_back(where + ": " + std::to_string(ink) + " pixels of its text colour " + run.InkRGB);
      // Ontop's start lies over Underneath, which it covers: Ontop's background must be on top
      // there, while Underneath's start is clear of it.
      const TColor main = MainColour(page, box);
      if (test::ColourDifference(main, FromRGB(run.PaperRGB)) > c.Reach)
        faults.push_back(where + ": background " + ShowRGB(main) + ", expected " + run.PaperRGB);
    }
    EXPECT_TRUE(faults.empty()) << Lines(faults);
  }
}

}  // namespace
}  // namespace velto
