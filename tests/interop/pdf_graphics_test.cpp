// The drawings report in our PDF as qpdf, poppler and MuPDF read it: every line, box and picture
// where the report put it (within half a millimetre, read from the pixels of both renderings), each
// picture's pixels those of its source scaled to its box, the white headings shown over the navy
// band drawn before them, each picture held once however many pages show it, and each link leading
// where the report says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "formats/pdf/pdf_filter.h"
#include "interop/graphics_report.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "platform/classlib/picture_pixels.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::ColourDifference;
using test::RunCommand;
using test::ShellQuote;
using test::TBox;
using test::TExpectedDrawing;
using test::TTempDir;

constexpr double Dpi = 192;
constexpr double PxPerMm = Dpi / 25.4;
constexpr double Tolerance = 0.5;  // mm
constexpr double Search = 1.5;     // mm around an item looked at for its pixels

int Px(double Mm) { return static_cast<int>(std::floor(Mm * PxPerMm)); }
double Mm(int Px) { return Px / PxPerMm; }

// Runs a reader in a folder of its own; returns its exit status, and its output and messages.
int Read(const std::string& Command, std::string& Output) {
  TTempDir work;
  return RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &Output);
}

// Whether a pixel shows Colour: nearer to it than half the way from it to white.
bool Shows(TColor Pixel, TColor Colour) {
  return 2 * ColourDifference(Pixel, Colour) <= ColourDifference(Colour, clWhite);
}

// The stretch of pixels from the first to the last that Test accepts, along a row (or a column)
// from A to B (pixels, B excluded); Gaps counts the stretches of rejected pixels between them.
struct TStretch {
  int First = -1, Last = -1, Gaps = 0;
  bool Found() const { return First >= 0; }
};
template <class Test>
TStretch Along(const test::TPicture& P, bool Row, int At, int A, int B, Test T) {
  TStretch s;
  bool inGap = false;
  for (int i = A; i < B; ++i) {
    const bool hit = T(Row ? P.Pixel(i, At) : P.Pixel(At, i));
    if (hit) {
      if (s.Found() && inGap) ++s.Gaps;
      if (!s.Found()) s.First = i;
      s.Last = i;
      inGap = false;
    } else if (s.Found()) {
      inGap = true;
    }
  }
  return s;
}

// The smallest rectangle (pixels) holding every pixel that Test accepts in the window, or none.
template <class Test>
bool Bounds(const test::TPicture& P, int X0, int Y0, int X1, int Y1, Test T, int (&Out)[4]) {
  Out[0] = Out[1] = 1 << 30;
  Out[2] = Out[3] = -1;
  for (int y = Y0; y < Y1; ++y)
    for (int x = X0; x < X1; ++x)
      if (T(P.Pixel(x, y))) {
        Out[0] = std::min(Out[0], x), Out[1] = std::min(Out[1], y);
        Out[2] = std::max(Out[2], x + 1), Out[3] = std::max(Out[3], y + 1);
      }
  return Out[2] >= 0;
}

// A picture's pixels laid on white, as a page shows a picture with transparency.
TColor SourcePixel(const TPicturePixels& S, int X, int Y) {
  const std::uint8_t* p = &S.Rgba[4 * (static_cast<std::size_t>(Y) * S.Width + X)];
  TColor c = 0;
  for (int k = 0; k < 3; ++k) {
    const int v = (p[k] * p[3] + 255 * (255 - p[3]) + 127) / 255;
    c |= static_cast<TColor>(v) << (8 * k);
  }
  return c;
}

class PDFGraphics : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftoppm", "pdfimages", "pdfinfo", "pdftohtml", "mutool", "python3:PIL");
    Pages = test::GraphicsReport();
    Path = Dir.File("graphics.pdf");
    TPDFFilter filter(Path);
    test::RunJob(filter, Pages);
    EXPECT_TRUE(filter.Warnings().empty());
  }

  // Each page as poppler and MuPDF render it.
  std::vector<test::TPicture> Render(bool MuPDF) {
    std::string out;
    const std::string prefix = Dir.File(MuPDF ? "mupdf" : "poppler");
    const std::string command = MuPDF ? "mutool draw -r " + std::to_string(static_cast<int>(Dpi)) + " -o " +
                                            ShellQuote(prefix + "-%d.png") + " " + ShellQuote(Path)
                                      : "pdftoppm -r " + std::to_string(static_cast<int>(Dpi)) + " -png " +
                                            ShellQuote(Path) + " " + ShellQuote(prefix);
    EXPECT_EQ(Read(command, out), 0) << out;
    // Nothing said but the pages drawn (MuPDF), and that it has no colour management.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("page ", 0) != 0 && line.find("ICC support is not available") == std::string::npos)
        ADD_FAILURE() << (MuPDF ? "mutool: " : "pdftoppm: ") << line;
    std::vector<test::TPicture> pages;
    for (std::size_t p = 1; p <= Pages.size(); ++p)
      pages.push_back(test::DecodePicture(prefix + "-" + std::to_string(p) + ".png", Dir.Path().string()));
    return pages;
  }

  TTempDir Dir;
  std::vector<test::TPage> Pages;
  std::string Path;
};

// Where a reader drew each line, box and picture, against where the report put it.
std::vector<std::string> DrawingFaults(const std::vector<test::TPicture>& Rendered,
                                       const std::vector<TExpectedDrawing>& Drawings) {
  std::vector<std::string> faults;
  for (const TExpectedDrawing& d : Drawings) {
    const test::TPicture& page = Rendered.at(static_cast<std::size_t>(d.Box.Page - 1));
    const TBox& b = d.Box;
    std::ostringstream name;
    name << "page " << b.Page << " item " << d.Order;
    auto near = [&](const char* Edge, double Found, double Expected, double Slack = Tolerance) {
      if (std::abs(Found - Expected) > Slack) {
        std::ostringstream f;
        f << name.str() << ": " << Edge << " at " << Found << " mm, expected " << Expected << " mm";
        faults.push_back(f.str());
      }
    };
    const int x0 = Px(b.Left - Search), x1 = Px(b.Right + Search);
    const int y0 = Px(b.Top - Search), y1 = Px(b.Bottom + Search);
    if (d.Kind == TRecordingItemKind::Line) {
      auto shows = [&](TColor P) { return Shows(P, d.Color); };
      const bool horizontal = b.Right - b.Left > b.Bottom - b.Top;
      // Across the line at twenty places along it, then along it through the middle of its width.
      int across[2] = {1 << 30, -1};
      for (int k = 1; k <= 20; ++k) {
        const double at =
            horizontal ? b.Left + (b.Right - b.Left) * k / 21 : b.Top + (b.Bottom - b.Top) * k / 21;
        const TStretch s =
            horizontal ? Along(page, false, Px(at), y0, y1, shows) : Along(page, true, Px(at), x0, x1, shows);
        if (s.Found()) across[0] = std::min(across[0], s.First), across[1] = std::max(across[1], s.Last + 1);
      }
      if (across[1] < 0) {
        faults.push_back(name.str() + ": no line drawn");
        continue;
      }
      near(horizontal ? "top" : "left", Mm(across[0]), horizontal ? b.Top : b.Left);
      near(horizontal ? "bottom" : "right", Mm(across[1]), horizontal ? b.Bottom : b.Right);
      const int middle = (across[0] + across[1]) / 2;
      const TStretch s =
          horizontal ? Along(page, true, middle, x0, x1, shows) : Along(page, false, middle, y0, y1, shows);
      const double from = horizontal ? b.Left : b.Top, to = horizontal ? b.Right : b.Bottom;
      near("start", Mm(s.First), from);
      if (d.Dashed) {
        // Dashes and gaps three pen widths long: the last dash may end up to a gap short.
        const double dash = std::max(3 * d.PenWidth, 25.4 / 72);
        near("end", Mm(s.Last + 1), to - dash / 2, Tolerance + dash / 2);
        if (s.Gaps < (to - from) / (2 * dash) * 0.9) faults.push_back(name.str() + ": not dashed");
      } else {
        near("end", Mm(s.Last + 1), to);
        if (s.Gaps != 0) faults.push_back(name.str() + ": broken");
      }
    } else if (d.Kind == TRecordingItemKind::Box) {
      auto shows = [&](TColor P) { return Shows(P, d.Color); };
      // A border is centred on the box's edge: its outer edge stands half the pen outside.
      const double out = d.PenWidth / 2;
      const TStretch row = Along(page, true, Px((b.Top + b.Bottom) / 2), x0, x1, shows);
      const TStretch column = Along(page, false, Px((b.Left + b.Right) / 2), y0, y1, shows);
      if (!row.Found() || !column.Found()) {
        faults.push_back(name.str() + ": no box drawn");
        continue;
      }
      near("left", Mm(row.First), b.Left - out);
      near("right", Mm(row.Last + 1), b.Right + out);
      near("top", Mm(column.First), b.Top - out);
      near("bottom", Mm(column.Last + 1), b.Bottom + out);
      if (d.PenWidth > 0) {
        // A frame: its border as wide as the pen, and nothing filled inside it.
        const TStretch border = Along(page, true, Px((b.Top + b.Bottom) / 2), x0, Px(b.Left + 3), shows);
        near("border width", Mm(border.Last + 1 - border.First), d.PenWidth, 0.2);
        if (Shows(page.Pixel(Px((b.Left + b.Right) / 2), Px(b.Top + 1.5)), d.Color))
          faults.push_back(name.str() + ": filled inside its frame");
      }
    } else {
      // The picture's ink where its source's lies, mapped to the box; then its pixels those of its
      // source at the middle of each cell of a grid, where the source is even around it.
      const TPicturePixels source = DecodePicture(d.Picture);
      // Ink: more than half the way from white to the logo's navy. poppler smooths the edge of a
      // soft mask outward over a pixel of the source, which a fainter threshold would count.
      auto ink = [](TColor P) { return ColourDifference(P, clWhite) > 112; };
      int inked[4] = {1 << 30, 1 << 30, -1, -1};
      for (int y = 0; y < source.Height; ++y)
        for (int x = 0; x < source.Width; ++x)
          if (ink(SourcePixel(source, x, y)))
            inked[0] = std::min(inked[0], x), inked[1] = std::min(inked[1], y),
            inked[2] = std::max(inked[2], x + 1), inked[3] = std::max(inked[3], y + 1);
      const double sx = (b.Right - b.Left) / source.Width, sy = (b.Bottom - b.Top) / source.Height;
      int found[4];
      if (!Bounds(page, x0, y0, x1, y1, ink, found)) {
        faults.push_back(name.str() + ": no picture drawn");
        continue;
      }
      near("ink left", Mm(found[0]), b.Left + inked[0] * sx);
      near("ink top", Mm(found[1]), b.Top + inked[1] * sy);
      near("ink right", Mm(found[2]), b.Left + inked[2] * sx);
      near("ink bottom", Mm(found[3]), b.Top + inked[3] * sy);
      const int tolerance = d.Picture.Format() == TPictureFormat::pfJPEG ? 40 : 24;
      int sampled = 0, wrong = 0;
      for (int gy = 0; gy < 12; ++gy)
        for (int gx = 0; gx < 16; ++gx) {
          const int cx = (2 * gx + 1) * source.Width / 32, cy = (2 * gy + 1) * source.Height / 24;
          const TColor expected = SourcePixel(source, cx, cy);
          bool even = true;
          for (int dy = -2; dy <= 2 && even; ++dy)
            for (int dx = -2; dx <= 2 && even; ++dx) {
              const int x = std::clamp(cx + dx, 0, source.Width - 1),
                        y = std::clamp(cy + dy, 0, source.Height - 1);
              even = ColourDifference(SourcePixel(source, x, y), expected) <= 12;
            }
          if (!even) continue;
          ++sampled;
          const TColor shown = page.Pixel(Px(b.Left + (cx + 0.5) * sx), Px(b.Top + (cy + 0.5) * sy));
          if (ColourDifference(shown, expected) > tolerance) {
            if (++wrong <= 3) {
              std::ostringstream f;
              f << name.str() << ": source pixel (" << cx << ", " << cy << ") " << std::hex << expected
                << " shown as " << shown;
              faults.push_back(f.str());
            }
          }
        }
      if (sampled < 40) faults.push_back(name.str() + ": only " + std::to_string(sampled) + " cells sampled");
    }
  }
  return faults;
}

TEST_F(PDFGraphics, QpdfFindsTheFileSoundAndItsVersionCoversTheSoftMask) {
  std::string out;
  EXPECT_EQ(Read("qpdf --check " + ShellQuote(Path), out), 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  // The soft mask needs PDF 1.4: the compressed file's header says 1.5, which covers it, and its
  // catalog names no version of its own.
  EXPECT_EQ(Read("pdfinfo " + ShellQuote(Path), out), 0) << out;
  EXPECT_NE(out.find("PDF version:     1.5"), std::string::npos) << out;
  EXPECT_EQ(Read("qpdf --show-object=1 " + ShellQuote(Path), out), 0) << out;
  EXPECT_EQ(out.find("/Version"), std::string::npos) << out;
  // Uncompressed, the header says 1.2 and the catalog's update 1.4: every reader takes it.
  const std::string plain = Dir.File("plain.pdf");
  {
    TPDFFilterOptions& options = *VeltoFilters().PDFOptions;
    options.Compress = false;
    TPDFFilter filter(plain);
    test::RunJob(filter, Pages);
    options.Compress = true;
  }
  EXPECT_EQ(Read("qpdf --check " + ShellQuote(plain), out), 0) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  EXPECT_EQ(Read("qpdf --show-object=1 " + ShellQuote(plain), out), 0) << out;
  EXPECT_NE(out.find("/Version /1.4"), std::string::npos) << out;
  EXPECT_EQ(Read("pdfinfo " + ShellQuote(plain), out), 0) << out;
  EXPECT_NE(out.find("PDF version:     1.4"), std::string::npos) << out;
  EXPECT_EQ(Read("mutool show " + ShellQuote(plain) + " trailer/Root/Version", out), 0) << out;
  EXPECT_NE(out.find("/1.4"), std::string::npos) << out;
}

TEST_F(PDFGraphics, PopplerDrawsEveryItemWhereTheReportPutIt) {
  const std::vector<std::string> faults = DrawingFaults(Render(false), test::ExpectedDrawings(Pages));
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

TEST_F(PDFGraphics, MuPDFDrawsEveryItemWhereTheReportPutIt) {
  const std::vector<std::string> faults = DrawingFaults(Render(true), test::ExpectedDrawings(Pages));
  EXPECT_TRUE(faults.empty()) << test::Describe(faults);
}

TEST_F(PDFGraphics, WhiteHeadingsShowOverTheNavyBandDrawnBeforeThem) {
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(Pages);
  for (bool mupdf : {false, true}) {
    const test::TPicture page = Render(mupdf).at(0);
    for (const char* heading : {"Item", "Quantity", "Amount"}) {
      const auto run = std::find_if(runs.begin(), runs.end(),
                                    [&](const test::TExpectedRun& R) { return R.Text == heading; });
      ASSERT_NE(run, runs.end());
      int white = 0, navy = 0, all = 0;
      for (int y = Px(run->Box.Top) + 1; y < Px(run->Box.Bottom) - 1; ++y)
        for (int x = Px(run->Box.Left) + 1; x < Px(run->Box.Right) - 1; ++x, ++all) {
          white += ColourDifference(page.Pixel(x, y), clWhite) < 40;
          navy += Shows(page.Pixel(x, y), 0x64381F);
        }
      EXPECT_GT(white, all / 20) << heading << (mupdf ? " (MuPDF)" : " (poppler)");
      EXPECT_GT(navy, all / 3) << heading << (mupdf ? " (MuPDF)" : " (poppler)");
    }
  }
}

TEST_F(PDFGraphics, EachPictureIsHeldOnceHoweverManyPagesShowIt) {
  std::string out;
  ASSERT_EQ(Read("pdfimages -list " + ShellQuote(Path), out), 0) << out;
  // page num type width height color comp bpc enc interp object ...
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::vector<std::string> rows;
  std::set<std::string> objects;
  for (std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
       lines >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;) {
    std::getline(lines, line);
    rows.push_back(page + " " + type + " " + width + "x" + height + " " + color + " " + enc + " " + object);
    if (type == "image") objects.insert(object);
  }
  // The logo (its colours and its soft mask) on both pages, the photo on the first, passed through.
  ASSERT_EQ(rows.size(), 5u) << out;
  const std::string logo = rows[0].substr(rows[0].rfind(' ') + 1);
  EXPECT_EQ(rows[0], "1 image 96x48 rgb image " + logo);
  EXPECT_EQ(rows[1], "1 smask 96x48 gray image " + logo);
  EXPECT_EQ(rows[2].substr(0, rows[2].rfind(' ')), "1 image 160x120 rgb jpeg");
  EXPECT_EQ(rows[3], "2 image 96x48 rgb image " + logo);
  EXPECT_EQ(rows[4], "2 smask 96x48 gray image " + logo);
  EXPECT_EQ(objects.size(), 2u) << out;
  // In the file: three images, the logo's, its mask and the photo, the photo's bytes as they came.
  const std::string file = test::ReadFile(Path);
  std::size_t images = 0;
  for (std::size_t at = file.find("/Subtype /Image"); at != std::string::npos;
       at = file.find("/Subtype /Image", at + 1))
    ++images;
  EXPECT_EQ(images, 3u);
  EXPECT_NE(file.find(test::PhotoPicture().Bytes()), std::string::npos);
}

TEST_F(PDFGraphics, EachLinkLeadsWhereTheReportSays) {
  const std::vector<test::TExpectedLink> links = test::ExpectedLinks(Pages);
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(Pages);
  auto runOf = [&](const std::string& Text) {
    return *std::find_if(runs.begin(), runs.end(),
                         [&](const test::TExpectedRun& R) { return R.Text == Text; });
  };
  auto where = [](const test::TExpectedLink& L) {
    return L.Link.IsWeb() ? L.Link.WebAddress() : "page " + std::to_string(L.Link.TargetPage());
  };
  std::string out;
  // qpdf: each page's annotations, a page link's destination the object of the page it leads to.
  const std::string script = Dir.File("annots.py");
  test::WriteFile(script, R"(import json, sys
d = json.load(sys.stdin)
objects = d['objects']
pages = [p['object'] for p in d['pages']]
for n, ref in enumerate(pages):
    annots = objects[ref].get('/Annots', [])
    if isinstance(annots, str):
        annots = objects[annots]
    for a in annots:
        a = objects[a] if isinstance(a, str) else a
        target = a['/A']['/URI'] if '/A' in a else 'page %d' % (pages.index(a['/Dest'][0]) + 1)
        print(n + 1, a['/Subtype'], ' '.join(str(v) for v in a['/Rect']), a['/Border'], target)
)");
  ASSERT_EQ(Read("qpdf --json=1 --json-key=pages --json-key=objects " + ShellQuote(Path) +
                     " | /usr/bin/python3 " + ShellQuote(script),
                 out),
            0)
      << out;
  std::istringstream annots(out);
  for (const test::TExpectedLink& link : links) {
    int page = 0;
    std::string subtype, border, target;
    double rect[4];
    annots >> page >> subtype >> rect[0] >> rect[1] >> rect[2] >> rect[3];
    std::getline(annots >> std::ws, target);
    ASSERT_EQ(page, link.Page) << out;
    EXPECT_EQ(subtype, "/Link");
    EXPECT_EQ(target, "[0, 0, 0] " + where(link)) << link.Text;
    // Over the run's text box. Its width is the capture's measure, at 96 pixels an inch with hinted
    // advances: some percent narrower than the face's own advances say (pictures.h).
    const TBox box = runOf(link.Text).Box;
    const double pt = 1 / test::PointsPerMm, height = 841 * pt;
    EXPECT_NEAR(rect[0] * pt, box.Left, Tolerance) << link.Text;
    EXPECT_NEAR(rect[2] * pt, box.Right, Tolerance + 0.05 * (box.Right - box.Left)) << link.Text;
    EXPECT_NEAR(height - rect[3] * pt, box.Top, Tolerance) << link.Text;
    EXPECT_NEAR(height - rect[1] * pt, box.Bottom, Tolerance) << link.Text;
  }
  // poppler: the web address, and each link's text inside the link where it leads.
  ASSERT_EQ(Read("pdfinfo -url " + ShellQuote(Path), out), 0) << out;
  EXPECT_NE(out.find(std::string("   1  Annotation    ") + test::GraphicsReportWebAddress), std::string::npos)
      << out;
  ASSERT_EQ(Read("pdftohtml -xml -i -stdout -q " + ShellQuote(Path), out), 0) << out;
  for (const test::TExpectedLink& link : links) {
    const std::string href = link.Link.IsWeb() ? std::string(link.Link.WebAddress())
                                               : "graphics.html#" + std::to_string(link.Link.TargetPage());
    std::string escaped;
    for (char c : href) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    EXPECT_NE(out.find("<a href=\"" + escaped + "\">" + link.Text + "</a>"), std::string::npos)
        << link.Text << "\n"
        << out;
  }
  // MuPDF: where each link leads.
  const std::string js = Dir.File("links.js");
  test::WriteFile(js, R"(var doc = new Document(scriptArgs[0]);
for (var p = 0; p < doc.countPages(); ++p) {
  var links = doc.loadPage(p).getLinks();
  for (var i = 0; i < links.length; ++i) print((p + 1) + ' ' + links[i].uri);
}
)");
  ASSERT_EQ(Read("mutool run " + ShellQuote(js) + " " + ShellQuote(Path), out), 0) << out;
  std::string expected;
  for (const test::TExpectedLink& link : links)
    expected += std::to_string(link.Page) + " " +
                (link.Link.IsWeb() ? link.Link.WebAddress()
                                   : "#page=" + std::to_string(link.Link.TargetPage()) + "&zoom=nan,0,0") +
                "\n";
  EXPECT_EQ(out, expected);
}

TEST(PDFGraphicsLinks, ALinkToAPageAfterTheLastIsLeftOutAndTheFileStaysSound) {
  VELTO_REQUIRE_READERS("qpdf", "mutool");
  TTempDir dir;
  const std::string path = dir.File("links.pdf");
  TPDFFilter filter(path);
  const TFont f = test::MakeFont("Arial", 10);
  test::RunJob(filter, {{test::WithLink(test::MakeRun(100, 100, "Next", f), TLink::ToPage(2)),
                         test::WithLink(test::MakeRun(100, 200, "Beyond", f), TLink::ToPage(9))},
                        {test::WithLink(test::MakeRun(100, 100, "Also beyond", f), TLink::ToPage(3))}});
  EXPECT_EQ(filter.Warnings(),
            std::vector<std::string>{"the PDF leaves out 2 links to pages after its last page, page 2"});
  std::string out;
  EXPECT_EQ(Read("qpdf --check " + ShellQuote(path), out), 0) << out;
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  const std::string js = dir.File("links.js");
  test::WriteFile(js, R"(var doc = new Document(scriptArgs[0]);
for (var p = 0; p < doc.countPages(); ++p) {
  var links = doc.loadPage(p).getLinks();
  for (var i = 0; i < links.length; ++i) print((p + 1) + ' ' + links[i].uri);
}
)");
  ASSERT_EQ(Read("mutool run " + ShellQuote(js) + " " + ShellQuote(path), out), 0) << out;
  EXPECT_EQ(out, "1 #page=2&zoom=nan,0,0\n");
}

}  // namespace
}  // namespace velto
