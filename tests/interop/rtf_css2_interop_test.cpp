// Real readers open what the RTF, CSS2 and HTML table writers produce: LibreOffice and unrtf read the
// RTF document back as text; headless Chromium renders the web pages, and the screenshots must show
// ink where the runs are and none where there are none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "formats/rtf/rtf_filter.h"
#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/placement.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::FindProgram;
using test::MakeFont;
using test::MakeRun;
using test::RunCommand;
using test::TPage;
using test::TRun;
using test::TTempDir;

// A ledger page: a centred title (one word: browsers set text a little wider than the measured
// width, so a run with a space may wrap in its box), a heading line, entries in three fonts and several
// colours, one on a yellow background, amounts right-aligned, and a total on silver.
std::vector<TPage> SampleReport() {
  const TFont title = MakeFont("Arial", 16, {TFontStyle::fsBold});
  const TFont heading = MakeFont("Times New Roman", 12, {TFontStyle::fsBold});
  const TFont code = MakeFont("Courier New", 10);
  const TFont text = MakeFont("Times New Roman", 12);
  const TFont amount = MakeFont("Arial", 10);
  TPage page = {
      MakeRun(1050, 150, "LEDGER", title, taCenter),
      MakeRun(200, 300, "Account", heading),
      MakeRun(600, 300, "Description", heading),
      MakeRun(1800, 300, "Amount", MakeFont("Arial", 10, {TFontStyle::fsBold}), taRightJustify),
      MakeRun(200, 400, "1001", code),
      MakeRun(600, 400, "Stationery", text),
      MakeRun(1800, 400, "1,250.00", MakeFont("Arial", 10, {}, clRed), taRightJustify),
      MakeRun(200, 500, "1002", code, taLeftJustify, clYellow),
      MakeRun(600, 500, "Travelling", MakeFont("Times New Roman", 12, {TFontStyle::fsItalic}), taLeftJustify,
              clYellow),
      MakeRun(1800, 500, "880.40", amount, taRightJustify, clYellow),
      MakeRun(200, 600, "1003", code),
      MakeRun(600, 600, "Postage", MakeFont("Times New Roman", 12, {}, clNavy)),
      MakeRun(1800, 600, "2,191.59", amount, taRightJustify),
      MakeRun(600, 700, "Total",
              MakeFont("Times New Roman", 12, {TFontStyle::fsBold, TFontStyle::fsUnderline})),
      MakeRun(1800, 700, "4,321.99", MakeFont("Arial", 10, {TFontStyle::fsBold}), taRightJustify, clSilver),
  };
  // Page 2 holds texts that need escaping in RTF and in HTML, and a letter of code page 1252.
  return {page,
          {MakeRun(200, 150, "Carried forward", text), MakeRun(1000, 150, "C:\\{tmp}", code),
           MakeRun(1500, 150, "x<y & z>1", MakeFont("Fo\"nt<", 10)), MakeRun(1900, 150, "Caf\xE9", text)}};
}

// The texts of each line of the sample's first page, left to right.
const std::vector<std::vector<std::string>> SampleLines = {
    {"LEDGER"},
    {"Account", "Description", "Amount"},
    {"1001", "Stationery", "1,250.00"},
    {"1002", "Travelling", "880.40"},
    {"1003", "Postage", "2,191.59"},
    {"Total", "4,321.99"},
};

using test::ShellQuote;

// Whether a line of Text, split at its tabs, holds exactly Fields (empty fields left out).
bool HasLineOfFields(const std::string& Text, const std::vector<std::string>& Fields) {
  std::istringstream lines(Text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> found;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) {
      std::size_t end = cell.find_last_not_of(" \r");
      if (end != std::string::npos) found.push_back(cell.substr(0, end + 1));
    }
    if (found == Fields) return true;
  }
  return false;
}

// Whether a line of Text holds all of Parts in this order.
bool HasLineInOrder(const std::string& Text, const std::vector<std::string>& Parts) {
  std::istringstream lines(Text);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t at = 0;
    bool all = true;
    for (const std::string& part : Parts) {
      at = line.find(part, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += part.size();
    }
    if (all) return true;
  }
  return false;
}

std::string WriteSampleRTF(const TTempDir& Dir) {
  TRTFFilter filter(Dir.File("ledger.rtf"));
  test::RunJob(filter, SampleReport());
  return Dir.File("ledger.rtf");
}

TEST(RTFInterop, LibreOfficeReadsEachLineInOrder) {
  VELTO_REQUIRE_READERS("soffice");
  TTempDir dir;
  std::string rtf = WriteSampleRTF(dir);
  std::string out;
  int status = RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" +
                              dir.File("profile") + " --convert-to txt:Text --outdir " +
                              ShellQuote(dir.File("out")) + " " + ShellQuote(rtf) + " 2>&1",
                          &out);
  ASSERT_EQ(status, 0) << out;
  std::string text = test::ReadFile(dir.File("out/ledger.txt"));
  ASSERT_FALSE(text.empty()) << out;
  // Each report line is one paragraph whose runs are apart, at their tab stops, in order.
  for (const auto& line : SampleLines)
    EXPECT_TRUE(HasLineOfFields(text, line)) << line.front() << " in:\n" << text;
  // Bytes above 127 are read in code page 1252: the text file is UTF-8.
  EXPECT_TRUE(HasLineOfFields(text, {"Carried forward", "C:\\{tmp}", "x<y & z>1", "Caf\xC3\xA9"})) << text;
}

TEST(RTFInterop, UnrtfParsesTheDocument) {
  VELTO_REQUIRE_READERS("unrtf");
  TTempDir dir;
  std::string rtf = WriteSampleRTF(dir);
  std::string out;
  int status = RunCommand("cd " + ShellQuote(dir.Path().string()) + " && timeout 60 unrtf --text " +
                              ShellQuote(rtf) + " 2>" + ShellQuote(dir.File("errors.txt")),
                          &out);
  EXPECT_EQ(status, 0) << out;
  std::string errors = test::ReadFile(dir.File("errors.txt"));
  EXPECT_EQ(errors.find("rror"), std::string::npos) << errors;
  EXPECT_NE(out.find("font table contains 4 fonts"), std::string::npos) << out;
  // unrtf's text output breaks the line after a run's formatting ends, so only the order is checked.
  std::string flat;
  for (char c : out) flat += c == '\n' ? ' ' : c;
  std::vector<std::string> all;
  for (const auto& line : SampleLines) all.insert(all.end(), line.begin(), line.end());
  all.insert(all.end(), {"Carried forward", "C:\\{tmp}", "x<y & z>1"});
  EXPECT_TRUE(HasLineInOrder(flat, all)) << out;
}

// What a screenshot must show in a box of pixels.
struct TBox {
  int X0, Y0, X1, Y1;  // inclusive-exclusive
  const char* Expect;  // "ink", "blank" or a colour "#RRGGBB" that must be present
  std::string Why;
};

// Renders Page with headless Chromium at the size of A4 and checks the boxes with Pillow.
void CheckScreenshot(const TTempDir& Dir, const std::string& Page, const std::vector<TBox>& Boxes) {
  std::string chromium = FindProgram("chromium");
  ASSERT_FALSE(chromium.empty());
  std::string png = Dir.File("shot.png");
  std::string out;
  std::string command = "timeout 120 " + chromium +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars --user-data-dir=" +
                        ShellQuote(Dir.File("chromium-profile")) + (::geteuid() == 0 ? " --no-sandbox" : "") +
                        " --window-size=793,1122 --screenshot=" + ShellQuote(png) + " " +
                        ShellQuote("file://" + Page) + " 2>&1";
  ASSERT_EQ(RunCommand(command, &out), 0) << out;
  std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "print('size', im.size[0], im.size[1])\n"
      "for box in sys.argv[2:]:\n"
      "    x0, y0, x1, y1, want = box.split(',')\n"
      "    px = [im.getpixel((x, y)) for x in range(int(x0), int(x1)) for y in range(int(y0), int(y1))]\n"
      "    ink = sum(1 for p in px if min(p) < 120)\n"
      "    if want == 'ink': ok = ink >= 5\n"
      "    elif want == 'blank': ok = all(min(p) > 240 for p in px)\n"
      "    else:\n"
      "        c = tuple(int(want[i:i + 2], 16) for i in (1, 3, 5))\n"
      "        ok = sum(1 for p in px if max(abs(p[i] - c[i]) for i in range(3)) < 12) >= len(px) // 5\n"
      "    print('OK' if ok else 'FAIL', box, 'ink pixels', ink, 'of', len(px))\n";
  test::WriteFile(Dir.File("boxes.py"), script);
  std::string args;
  for (const TBox& b : Boxes)
    args += " " + std::to_string(b.X0) + "," + std::to_string(b.Y0) + "," + std::to_string(b.X1) + "," +
            std::to_string(b.Y1) + "," + b.Expect;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(Dir.File("boxes.py")) + " " + ShellQuote(png) + args +
                           " 2>&1",
                       &out),
            0)
      << out;
  EXPECT_NE(out.find("size 793 1122"), std::string::npos) << out;
  std::istringstream lines(out);
  std::string line;
  std::size_t i = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("size", 0) == 0) continue;
    ASSERT_LT(i, Boxes.size()) << out;
    EXPECT_EQ(line.rfind("OK", 0), 0u) << Boxes[i].Why << ": " << line;
    ++i;
  }
  EXPECT_EQ(i, Boxes.size()) << out;
}

// The pixel box of a run where the recording and the face's own measure put it (ExpectedRuns:
// fc-match and fontTools): from where its text starts after alignment, as wide as the face's
// advances and as high as its line.
TBox RunBox(const test::TExpectedRun& Run, const char* Expect, int Slack = 0) {
  constexpr double px = test::PixelsPerMm;
  const int x = static_cast<int>(Run.Box.Left * px), y = static_cast<int>(Run.Box.Top * px);
  const int w = static_cast<int>(Run.Width * px), h = static_cast<int>((Run.Box.Bottom - Run.Box.Top) * px);
  return {x, y - Slack, x + w, y + h + Slack, Expect, Run.Text};
}

std::vector<TBox> SampleBoxes(int Slack) {
  const std::vector<TPage> report = SampleReport();
  const TPage& page = report.front();
  const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(report);  // the first page's first
  auto find = [&](const std::string& text) -> const test::TExpectedRun& {
    for (std::size_t r = 0; r < page.size(); ++r)
      if (runs[r].Text == text) return runs[r];
    throw std::logic_error(text);
  };
  std::vector<TBox> boxes;
  for (std::size_t r = 0; r < page.size(); ++r) boxes.push_back(RunBox(runs[r], "ink", Slack));
  boxes.push_back(RunBox(find("Travelling"), "#FFFF00", Slack));
  boxes.push_back(RunBox(find("4,321.99"), "#C0C0C0", Slack));
  // Nothing between the code and the description of an entry, nor below the total.
  TBox code = RunBox(find("1001"), "blank");
  TBox description = RunBox(find("Stationery"), "blank");
  boxes.push_back({code.X1 + 10, code.Y0, description.X0 - 10, code.Y1, "blank", "gap in an entry line"});
  TBox title = RunBox(find("LEDGER"), "blank");
  boxes.push_back({title.X1 + 40, title.Y0, 793, title.Y1, "blank", "right of the title"});
  return boxes;
}

// html5lib, parsing as a browser does, reads the texts of both kinds of page back as they were drawn,
// in the character set that the pages declare.
TEST(WebInterop, Html5libReadsEscapedTextsBack) {
  VELTO_REQUIRE_READERS("python3:html5lib");
  TTempDir dir;
  {
    TCSS2Filter css2(dir.File("css2.htm"));
    test::RunJob(css2, SampleReport());
  }
  std::filesystem::rename(dir.File("RPT0002.HTM"), dir.File("css2-2.htm"));
  {
    THTMLFilter html(dir.File("table.htm"));
    test::RunJob(html, SampleReport());
  }
  std::string script =
      "import sys, html5lib\n"
      "for path, tag in ((sys.argv[1], 'div'), (sys.argv[2], 'td')):\n"
      "    doc = html5lib.parse(open(path, 'rb').read(), namespaceHTMLElements=False,\n"
      "                         default_encoding='utf-8', useChardet=False)\n"
      "    for e in doc.iter(tag):\n"
      "        text = ''.join(e.itertext())\n"
      "        if text: print(tag, repr(text), repr(e.get('style', '')))\n";
  test::WriteFile(dir.File("texts.py"), script);
  std::string out;
  ASSERT_EQ(
      RunCommand("/usr/bin/python3 " + ShellQuote(dir.File("texts.py")) + " " +
                     ShellQuote(dir.File("css2-2.htm")) + " " + ShellQuote(dir.File("RPT0002.HTM")) + " 2>&1",
                 &out),
      0)
      << out;
  for (const char* tag : {"div", "td"}) {
    SCOPED_TRACE(tag);
    EXPECT_NE(out.find(std::string(tag) + " 'C:\\\\{tmp}'"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(tag) + " 'x<y & z>1' '"), std::string::npos) << out;
    EXPECT_NE(out.find("font-family: \\'Fo\"nt<\\';"), std::string::npos) << out;  // as repr() shows it
    // Read as windows-1252, as the page declares, where the parser's own default is UTF-8.
    EXPECT_NE(out.find(std::string(tag) + " 'Caf\xC3\xA9'"), std::string::npos) << out;
  }
}

TEST(WebInterop, ChromiumShowsTheCSS2Runs) {
  VELTO_REQUIRE_READERS("chromium", "python3:PIL");
  TTempDir dir;
  {
    TCSS2Filter filter(dir.File("ledger.htm"));
    test::RunJob(filter, SampleReport());
  }
  CheckScreenshot(dir, dir.File("RPT0001.HTM"), SampleBoxes(0));
}

TEST(WebInterop, ChromiumShowsTheHTMLTableRuns) {
  VELTO_REQUIRE_READERS("chromium", "python3:PIL");
  TTempDir dir;
  {
    THTMLFilter filter(dir.File("ledger.htm"));
    test::RunJob(filter, SampleReport());
  }
  // Each row is as high as measured, whatever the height of the browser's line, so lower lines do
  // not drift down: the same boxes as on the CSS2 page.
  CheckScreenshot(dir, dir.File("RPT0001.HTM"), SampleBoxes(0));
}

}  // namespace
}  // namespace velto
