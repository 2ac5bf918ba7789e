// The report's drawings in the worksheets. An Excel workbook holds the pictures over the cells, the
// rules and boxes as the cells' borders and backgrounds, and the links as the cells' hyperlinks:
// LibreOffice reads each back where the report put it, and the workbook's own parts hold each
// picture's bytes once, as they came. XLS, WK1 and WQ1 hold none of them: their files are those of
// the report without its drawings and links, and one warning a job says what was left out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "formats/sheet/wk1_filter.h"
#include "formats/sheet/wq1_filter.h"
#include "formats/sheet/xls_filter.h"
#include "formats/sheet/xlsx_filter.h"
#include "interop/graphics_report.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::GraphicsReport;
using test::LogoPicture;
using test::MakeBox;
using test::MakeFont;
using test::MakeLine;
using test::MakePicture;
using test::MakeRun;
using test::PhotoPicture;
using test::RunCommand;
using test::RunJob;
using test::ShellQuote;
using test::TPage;
using test::TTempDir;
using test::WithLink;

// Reads a workbook back, one fact a line, tab-separated:
//   fods FILE   LibreOffice's flat spreadsheet of it:
//     text ROW COL TEXT                      a cell's text
//     frame ROW COL X Y W H DESC SHA         a picture: its anchor cell, its place in it and its size
//                                            (mm), its alternative text, the sha256 of its bytes
//     border ROW COL SIDE WIDTH STYLE COLOR  a cell's border (top, bottom, left, right; pt, as read)
//     fill ROW COL COLOR                     a cell's background
//     link ROW COL TARGET                    a cell's hyperlink
//     range NAME ADDRESS                     a named range
//   xlsx FILE   the workbook's own parts:
//     col FIRST WIDTH                        a column's width (characters), from 1
//     media NAME SHA                         a picture stored in it
//     anchor FROMCOL FROMCOLOFF FROMROW FROMROWOFF WIDTH HEIGHT DESC TARGET   (offsets and sizes in EMU)
constexpr const char* ReadBackScript = R"PY(
import base64, hashlib, re, sys, zipfile
import xml.etree.ElementTree as ET

NS = {
    'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
    'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
    'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0',
    'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
    'fo': 'urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0',
    'xlink': 'http://www.w3.org/1999/xlink',
}
def q(name):
    prefix, local = name.split(':')
    return '{%s}%s' % (NS[prefix], local)

def mm(length):
    value, unit = re.match(r'([-0-9.]+)([a-z]+)', length).groups()
    return float(value) * {'in': 25.4, 'cm': 10.0, 'mm': 1.0, 'pt': 25.4 / 72}[unit]

def out(*fields):
    print(*fields, sep='\t')

mode, path = sys.argv[1], sys.argv[2]
if mode == 'fods':
    root = ET.parse(path).getroot()
    styles = {}
    for s in root.iter(q('style:style')):
        p = s.find(q('style:table-cell-properties'))
        if s.get(q('style:family')) == 'table-cell' and p is not None:
            styles[s.get(q('style:name'))] = p
    sheet = next(root.iter(q('table:table')))
    r = 0
    for row in sheet.iter(q('table:table-row')):
        c = 0
        for cell in row:
            if cell.tag not in (q('table:table-cell'), q('table:covered-table-cell')):
                continue
            n = int(cell.get(q('table:number-columns-repeated'), '1'))
            text = '\n'.join(''.join(p.itertext()) for p in cell.findall(q('text:p')))
            if text:
                out('text', r, c, text)
            for a in cell.iter(q('text:a')):
                out('link', r, c, a.get(q('xlink:href')))
            for f in cell.iter(q('draw:frame')):
                image = f.find(q('draw:image'))
                data = image.find(q('office:binary-data')).text if image is not None else ''
                desc = f.find(q('svg:desc'))
                out('frame', r, c, *('%.3f' % mm(f.get(q(k))) for k in ('svg:x', 'svg:y', 'svg:width', 'svg:height')),
                    desc.text if desc is not None else '', hashlib.sha256(base64.b64decode(''.join(data.split()))).hexdigest())
            p = styles.get(cell.get(q('table:style-name')))
            for k in range(n if p is not None and n < 1000 else 0):
                for side in ('top', 'bottom', 'left', 'right'):
                    b = p.get(q('fo:border-' + side)) or p.get(q('fo:border'))
                    if b and b != 'none':
                        width, style, color = b.split()
                        out('border', r, c + k, side, '%.2f' % (mm(width) * 72 / 25.4), style, color.lower())
                bg = p.get(q('fo:background-color'))
                if bg and bg != 'transparent':
                    out('fill', r, c + k, bg.lower())
            c += n
        r += int(row.get(q('table:number-rows-repeated'), '1'))
    for nr in root.iter(q('table:named-range')):
        out('range', nr.get(q('table:name')), nr.get(q('table:cell-range-address')))
else:
    z = zipfile.ZipFile(path)
    S = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
    for col in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(S + 'col'):
        out('col', col.get('min'), col.get('width'))
    for name in z.namelist():
        if name.startswith('xl/media/'):
            out('media', name[len('xl/media/'):], hashlib.sha256(z.read(name)).hexdigest())
    rels = {}
    if 'xl/drawings/_rels/drawing1.xml.rels' in z.namelist():
        for rel in ET.fromstring(z.read('xl/drawings/_rels/drawing1.xml.rels')):
            rels[rel.get('Id')] = rel.get('Target')
        X = '{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}'
        A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'
        R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
        for anchor in ET.fromstring(z.read('xl/drawings/drawing1.xml')):
            f = anchor.find(X + 'from')
            ext = anchor.find('.//' + A + 'ext')
            pr = anchor.find('.//' + X + 'cNvPr')
            blip = anchor.find('.//' + A + 'blip')
            out('anchor', *(f.find(X + k).text for k in ('col', 'colOff', 'row', 'rowOff')), ext.get('cx'), ext.get('cy'),
                pr.get('descr', ''), rels[blip.get(R + 'embed')])
)PY";

std::vector<std::vector<std::string>> Facts(const std::string& Output) {
  std::vector<std::vector<std::string>> facts;
  std::stringstream lines(Output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    facts.push_back(std::move(f));
  }
  return facts;
}

std::string Sha256(std::string_view Bytes, const TTempDir& Dir) {
  const std::string path = (Dir.Path() / "bytes.bin").string();
  test::WriteFile(path, Bytes);
  std::string output;
  EXPECT_EQ(RunCommand("sha256sum " + ShellQuote(path), &output), 0);
  return output.substr(0, 64);
}

// Runs the script on File (mode xlsx), or on LibreOffice's flat spreadsheet of it (mode fods).
std::vector<std::vector<std::string>> ReadBack(const TTempDir& Dir, const std::string& File,
                                               const std::string& Mode) {
  const std::string script = (Dir.Path() / "read_back.py").string();
  test::WriteFile(script, ReadBackScript);
  std::string path = File;
  std::string output;
  if (Mode == "fods") {
    const std::filesystem::path out = Dir.Path() / "fods";
    std::filesystem::create_directories(out);
    EXPECT_EQ(RunCommand("timeout 300 " + ShellQuote(test::FindProgram("soffice")) +
                             " --headless -env:UserInstallation=file://" + (Dir.Path() / "profile").string() +
                             " --convert-to fods --outdir " + ShellQuote(out.string()) + " " +
                             ShellQuote(File) + " 2>&1",
                         &output),
              0)
        << output;
    path = (out / (std::filesystem::path(File).stem().string() + ".fods")).string();
  }
  output.clear();
  EXPECT_EQ(
      RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + Mode + " " + ShellQuote(path) + " 2>&1",
                 &output),
      0)
      << output;
  return Facts(output);
}

// Sets the worksheet writers' column placement for as long as it lives.
class TColumnsScope {
 public:
  TColumnsScope(TSheetOptions& Options, TColumnPlacement Columns) : Options(Options), Saved(Options.Columns) {
    Options.Columns = Columns;
  }
  ~TColumnsScope() { Options.Columns = Saved; }
  TColumnsScope(const TColumnsScope&) = delete;
  TColumnsScope& operator=(const TColumnsScope&) = delete;

 private:
  TSheetOptions& Options;
  TColumnPlacement Saved;
};

std::string Export(TExportFilter&& Filter, const std::vector<TPage>& Pages,
                   std::vector<std::string>* Warnings = nullptr) {
  RunJob(Filter, Pages);
  if (Warnings) *Warnings = Filter.Warnings();
  return Filter.GetFileName();
}

class XLSXGraphics : public ::testing::Test {
 protected:
  void SetUp() override { VELTO_REQUIRE_READERS("soffice", "sha256sum"); }
  TTempDir Dir;
};

// The invoice with its columns by position: A the items, B the texts at 70 mm (the title, the
// links, the terms), C the quantities, D the amounts; the rows are its lines, page 2's from row 9.
TEST_F(XLSXGraphics, TheInvoicesDrawingsStandOverTheirCellsAsLibreOfficeReadsThem) {
  const TColumnsScope columns(XLSXFilterOptions(), TColumnPlacement::Position);
  std::vector<std::string> warnings;
  const std::string file =
      Export(TXLSXFilter((Dir.Path() / "invoice.xlsx").string()), GraphicsReport(), &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const std::string logo = Sha256(LogoPicture().Bytes(), Dir), photo = Sha256(PhotoPicture().Bytes(), Dir);

  std::set<std::tuple<int, int, std::string>> borders;  // row, column, "side width style colour"
  std::map<std::pair<int, int>, std::string> fills, links;
  std::vector<std::vector<std::string>> frames;
  std::map<std::string, std::string> ranges;
  for (const auto& f : ReadBack(Dir, file, "fods")) {
    if (f[0] == "border")
      borders.emplace(std::stoi(f[1]), std::stoi(f[2]), f[3] + " " + f[4] + " " + f[5] + " " + f[6]);
    if (f[0] == "fill") fills[{std::stoi(f[1]), std::stoi(f[2])}] = f[3];
    if (f[0] == "link") links[{std::stoi(f[1]), std::stoi(f[2])}] = f[3];
    if (f[0] == "frame") frames.push_back(f);
    if (f[0] == "range") ranges[f[1]] = f[2];
  }

  // The logo above the title, the photograph at the line beside it, the logo again on page 2: each
  // at its cell's top left corner (the pictures stand left of column A's texts, at or above their
  // lines' tops), as high as its box (LibreOffice's rows are Excel's; its columns are as wide as its
  // own stand-in for the sheet's default font makes them, so the widths are checked in the
  // workbook's anchors below), its bytes the report's, its description its alternative text.
  ASSERT_EQ(frames.size(), 3u);
  struct TFrame {
    int Row;
    double Height;
    const char* Description;
    std::string Sha;
  } expected[] = {
      {0, 24, "Velto logo", logo}, {7, 48, "The warehouse at dawn", photo}, {8, 24, "Velto logo", logo}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::stoi(frames[i][1]), expected[i].Row);
    EXPECT_EQ(std::stoi(frames[i][2]), 0);
    EXPECT_NEAR(std::stod(frames[i][3]), 0, 0.5);
    EXPECT_NEAR(std::stod(frames[i][4]), 0, 0.5);
    EXPECT_NEAR(std::stod(frames[i][6]), expected[i].Height, 0.5);
    EXPECT_EQ(frames[i][7], expected[i].Description);
    EXPECT_EQ(frames[i][8], expected[i].Sha);
  }

  // The rules and boxes as borders: the grey column rules right of the items and of the
  // quantities on the item lines, the dashed rule under the last item across every column, the
  // framed total round its two cells, the rule under "Terms" on page 2 from column B on.
  std::set<std::tuple<int, int, std::string>> want;
  for (int row : {3, 4, 5}) {
    want.emplace(row, 0, "right 0.74 solid #808080");
    want.emplace(row, 2, "right 0.74 solid #808080");
  }
  for (int col : {0, 1, 2, 3}) want.emplace(5, col, "bottom 0.74 fine-dashed #000000");
  for (int col : {2, 3}) {
    want.emplace(6, col, "top 1.76 solid #000000");
    want.emplace(6, col, "bottom 1.76 solid #000000");
  }
  want.emplace(6, 2, "left 1.76 solid #000000");
  want.emplace(6, 3, "right 1.76 solid #000000");
  for (int col : {1, 2, 3}) want.emplace(8, col, "bottom 1.76 solid #1f3864");
  EXPECT_EQ(borders, want);
  // The navy band behind the headings fills their row, the empty cell between them too.
  const std::map<std::pair<int, int>, std::string> navy = {
      {{2, 0}, "#1f3864"}, {{2, 1}, "#1f3864"}, {{2, 2}, "#1f3864"}, {{2, 3}, "#1f3864"}};
  EXPECT_EQ(fills, navy);

  // The links: the web address as it is; page 2 is its first row, row 9; page 1 row 1.
  const std::map<std::pair<int, int>, std::string> targets = {
      {{1, 1}, test::GraphicsReportWebAddress}, {{1, 2}, "#Sheet1.A9"}, {{10, 1}, "#Sheet1.A1"}};
  EXPECT_EQ(links, targets);
  EXPECT_TRUE(ranges.empty());
}

// The workbook's own parts: each distinct picture stored once with the report's bytes, every
// picture anchored at its cell with its box's size (12,700 EMU a point: 36,000 a millimetre).
TEST_F(XLSXGraphics, EachPictureIsStoredOnceAsItCameAndAnchoredWithItsBoxsSize) {
  const TColumnsScope columns(XLSXFilterOptions(), TColumnPlacement::Position);
  const std::string file = Export(TXLSXFilter((Dir.Path() / "invoice.xlsx").string()), GraphicsReport());
  const std::string logo = Sha256(LogoPicture().Bytes(), Dir), photo = Sha256(PhotoPicture().Bytes(), Dir);
  std::map<std::string, std::string> media;
  std::vector<std::vector<std::string>> anchors;
  for (const auto& f : ReadBack(Dir, file, "xlsx")) {
    if (f[0] == "media") media[f[1]] = f[2];
    if (f[0] == "anchor") anchors.push_back(f);
  }
  const std::map<std::string, std::string> stored = {{"image1.png", logo}, {"image2.jpeg", photo}};
  EXPECT_EQ(media, stored);
  const std::vector<std::vector<std::string>> want = {
      {"anchor", "0", "0", "0", "0", "1728000", "864000", "Velto logo", "../media/image1.png"},
      {"anchor", "0", "0", "7", "0", "2304000", "1728000", "The warehouse at dawn", "../media/image2.jpeg"},
      {"anchor", "0", "0", "8", "0", "1728000", "864000", "Velto logo", "../media/image1.png"}};
  EXPECT_EQ(anchors, want);
}

// A picture inside the page's grid: its row stands for the page from its line's top to the next
// line's, its column from its texts' start to the next column's, and the picture is as far into
// each as into that stretch. With Columns = order the columns have no place on the page: the
// picture is as far right of column A's left edge as of the page's.
TEST_F(XLSXGraphics, APictureStandsAsFarIntoItsCellAsIntoItsStretchOfThePage) {
  TPage page;
  const TFont body = MakeFont("Arial", 10);
  for (int line = 0; line < 6; ++line) {
    const double y = 200 + line * 100;  // a line every 10 mm
    page.push_back(MakeRun(200, y, "Label " + std::to_string(line), body));
    page.push_back(MakeRun(1000, y, "Value " + std::to_string(line), body));
    page.push_back(MakeRun(1500, y, "Note", body));
  }
  // A tenth into the 50 mm from the values' start to the notes', three tenths down the third line.
  page.push_back(MakePicture(1050, 430, 300, 150, LogoPicture().WithDescription("")));
  for (TColumnPlacement placement : {TColumnPlacement::Position, TColumnPlacement::Order}) {
    const bool byPosition = placement == TColumnPlacement::Position;
    SCOPED_TRACE(byPosition ? "position" : "order");
    const TColumnsScope columns(XLSXFilterOptions(), placement);
    const std::string file = Export(TXLSXFilter((Dir.Path() / "grid.xlsx").string()), {page});
    std::vector<std::string> a;
    std::map<int, double> widths;  // the sheet's column widths, in characters
    for (const auto& f : ReadBack(Dir, file, "xlsx")) {
      if (f[0] == "anchor") a = f;
      if (f[0] == "col") widths[std::stoi(f[1])] = std::stod(f[2]);
    }
    ASSERT_EQ(a.size(), 9u);
    constexpr double emuPerPixel = 9525;
    // A column of w characters is 7 w + 5 pixels wide; without a width, 64.
    const double valuePixels = byPosition ? widths.at(2) * 7 + 5 : 64;
    EXPECT_EQ(a[1], byPosition ? "1" : "6");
    // Order: 105 mm is 397 pixels, six default columns and 13 pixels.
    EXPECT_NEAR(std::stod(a[2]) / emuPerPixel, byPosition ? 0.1 * valuePixels : 13, 1);
    EXPECT_EQ(a[3], "2");
    EXPECT_EQ(a[4], std::to_string(6 * 9525));  // three tenths of a 20-pixel row
    EXPECT_EQ(a[5], "1080000");
    EXPECT_EQ(a[6], "540000");
    EXPECT_EQ(a[7], "");  // no description: no alternative text, not the library's file name
    // LibreOffice anchors the picture in that cell, that far into it.
    bool found = false;
    for (const auto& f : ReadBack(Dir, file, "fods"))
      if (f[0] == "frame") {
        found = true;
        EXPECT_EQ(f[1], "2");
        EXPECT_EQ(f[2], a[1]);
        EXPECT_NEAR(std::stod(f[3]), std::stod(a[2]) / 36000, 0.3);
        EXPECT_NEAR(std::stod(f[4]), 6 * 25.4 / 96, 0.3);
        EXPECT_NEAR(std::stod(f[6]), 15, 0.5);
      }
    EXPECT_TRUE(found);
  }
}

// A picture that says its resolution (a PNG of 300 dots an inch, a JPEG of 72) still takes its
// box's size: the library would show it at its resolution's.
TEST_F(XLSXGraphics, APictureOfAnyResolutionTakesItsBoxsSize) {
  VELTO_REQUIRE_READERS("python3:PIL");
  const std::string png = (Dir.Path() / "fine.png").string(), jpeg = (Dir.Path() / "coarse.jpg").string();
  std::string output;
  ASSERT_EQ(
      RunCommand(
          "/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (90, 60), (200, 30, 30)); "
          "im.save('" +
              png + "', dpi=(300, 300)); im.save('" + jpeg + "', dpi=(72, 72))\" 2>&1",
          &output),
      0)
      << output;
  TPage page;
  page.push_back(MakeRun(200, 200, "Text", MakeFont("Arial", 10)));
  page.push_back(MakePicture(200, 300, 300, 200, TPicture::FromFile(png)));
  page.push_back(MakePicture(600, 300, 450, 300, TPicture::FromFile(jpeg)));
  const std::string file = Export(TXLSXFilter((Dir.Path() / "dpi.xlsx").string()), {page});
  std::vector<std::pair<std::string, std::string>> sizes;
  for (const auto& f : ReadBack(Dir, file, "xlsx"))
    if (f[0] == "anchor") sizes.emplace_back(f[5], f[6]);
  const std::vector<std::pair<std::string, std::string>> want = {{"1080000", "720000"},
                                                                 {"1620000", "1080000"}};
  EXPECT_EQ(sizes, want);
}

// With Columns = order the columns are each line's runs in turn: a rule borders the cells of the
// runs it spans, and a link to a page still to come leads to a name that the job's end gives the
// page's first cell.
TEST_F(XLSXGraphics, WithColumnsInOrderRulesBorderTheRunsCellsAndAForwardLinkIsNamed) {
  const TColumnsScope columns(XLSXFilterOptions(), TColumnPlacement::Order);
  const std::string file = Export(TXLSXFilter((Dir.Path() / "invoice.xlsx").string()), GraphicsReport());
  std::set<std::tuple<int, int, std::string>> borders;
  std::map<std::pair<int, int>, std::string> links;
  std::map<std::string, std::string> ranges;
  for (const auto& f : ReadBack(Dir, file, "fods")) {
    if (f[0] == "border" && f[3] == "bottom")
      borders.emplace(std::stoi(f[1]), std::stoi(f[2]), f[5] + " " + f[6]);
    if (f[0] == "link") links[{std::stoi(f[1]), std::stoi(f[2])}] = f[3];
    if (f[0] == "range") ranges[f[1]] = f[2];
  }
  // The dashed rule under the three cells of the last item; the navy rule under "Terms".
  const std::set<std::tuple<int, int, std::string>> want = {
      {5, 0, "fine-dashed #000000"}, {5, 1, "fine-dashed #000000"}, {5, 2, "fine-dashed #000000"},
      {6, 0, "solid #000000"},       {6, 1, "solid #000000"},       {8, 0, "solid #1f3864"}};
  EXPECT_EQ(borders, want);
  EXPECT_EQ(links[std::pair(1, 1)], "#Page_2");
  EXPECT_EQ(ranges["Page_2"], "$Sheet1.$A$9");
  EXPECT_EQ(links[std::pair(10, 0)], "#Sheet1.A1");
}

// What finds no cells is left out, and one warning says how much of each kind.
TEST_F(XLSXGraphics, WhatFindsNoCellsIsLeftOutWithOneWarning) {
  const TColumnsScope columns(XLSXFilterOptions(), TColumnPlacement::Position);
  const TFont body = MakeFont("Arial", 10);
  TPage page;
  page.push_back(MakeRun(200, 200, "Alpha", body));
  page.push_back(MakeRun(1000, 200, "Beta", body));
  page.push_back(MakeRun(200, 300, "Gamma", body));
  page.push_back(MakeRun(1000, 300, "Delta", body));
  page.push_back(MakeLine(200, 500, 1500, 900, {2, clBlack}));  // sloping
  page.push_back(MakeLine(210, 150, 210, 400, {2, clBlack}));   // vertical, across "Alpha" and "Gamma"
  page.push_back(MakeLine(100, 220, 1500, 220, {2, clBlack}));  // horizontal, through the first line's texts
  page.push_back(MakeBox(200, 600, 500, 200, clSilver));        // below every line
  page.push_back(MakeLine(100, 100, 1500, 100, {0, clBlack}));  // no width: draws nothing, counts nothing
  // One character past the most a link holds, and the most.
  const std::string address = "https://example.com/" + std::string(2060, 'a');
  page.push_back(WithLink(MakeRun(200, 400, "Long", body), TLink::Web(address)));
  page.push_back(
      WithLink(MakeRun(200, 500, "Fits", body), TLink::Web("https://example.com/" + std::string(2059, 'a'))));
  std::vector<std::string> warnings;
  const std::string file = Export(TXLSXFilter((Dir.Path() / "left.xlsx").string()), {page}, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(
      warnings[0],
      "Excel Workbook: 3 lines, 1 box and 1 link were left out: a worksheet holds pictures, rules along the "
      "edges of cells, boxes over cells and links of up to 2,079 characters (65,530 a sheet), and these were "
      "none of them");
  // The long link's text is still its cell's; the other is a link.
  bool found = false;
  std::vector<std::string> links;
  for (const auto& f : ReadBack(Dir, file, "fods")) {
    EXPECT_NE(f[0], "border");
    EXPECT_NE(f[0], "fill");
    if (f[0] == "link") links.push_back(f[1] + "," + f[2] + " " + std::to_string(f[3].size()));
    if (f[0] == "text" && f[3] == "Long") found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(links, std::vector<std::string>{"3,0 2079"});
}

// A page of drawings alone has no rows: its picture stands at the row where the next page's begin,
// and its rule and box find no cells. A link to a page the job never reaches leads past its last
// row.
TEST_F(XLSXGraphics, APageOfDrawingsAloneAndALinkPastTheJob) {
  TPage drawings, texts;
  drawings.push_back(MakePicture(100, 100, 480, 240, LogoPicture()));
  drawings.push_back(MakeLine(100, 500, 2000, 500, {3, clBlack}));
  drawings.push_back(MakeBox(100, 600, 500, 100, clSilver));
  texts.push_back(MakeRun(200, 200, "First", MakeFont("Arial", 10)));
  texts.push_back(WithLink(MakeRun(200, 300, "Nowhere", MakeFont("Arial", 10)), TLink::ToPage(5)));
  for (TColumnPlacement placement : {TColumnPlacement::Position, TColumnPlacement::Order}) {
    SCOPED_TRACE(placement == TColumnPlacement::Position ? "position" : "order");
    const TColumnsScope columns(XLSXFilterOptions(), placement);
    std::vector<std::string> warnings;
    const std::string file =
        Export(TXLSXFilter((Dir.Path() / "alone.xlsx").string()), {drawings, texts}, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].substr(0, 52), "Excel Workbook: 1 line and 1 box were left out: a wo");
    std::vector<std::string> anchor;
    for (const auto& f : ReadBack(Dir, file, "xlsx"))
      if (f[0] == "anchor") anchor = f;
    ASSERT_EQ(anchor.size(), 9u);
    EXPECT_EQ(anchor[3], "0");
    std::map<std::string, std::string> ranges, links;
    for (const auto& f : ReadBack(Dir, file, "fods")) {
      if (f[0] == "range") ranges[f[1]] = f[2];
      if (f[0] == "link") links[f[1] + "," + f[2]] = f[3];
    }
    EXPECT_EQ(links["1,0"], "#Page_5");
    EXPECT_EQ(ranges["Page_5"], "$Sheet1.$A$3");
  }
}

// XLS, WK1 and WQ1 hold none of the drawings: the file is the report's without them, and one
// warning tells what was left out.
TEST(SheetGraphics, XLSWK1AndWQ1LeaveTheDrawingsOutWithOneWarning) {
  VELTO_REQUIRE_READERS("python3:xlrd");
  const std::vector<TPage> report = GraphicsReport();
  std::vector<TPage> bare;
  for (const TPage& page : report) {
    TPage texts;
    for (test::TRun run : page) {
      if (run.Kind != TRecordingItemKind::Text) continue;
      run.Link = {};
      texts.push_back(run);
    }
    bare.push_back(texts);
  }
  TTempDir dir;
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TExportFilter>(const std::string&)> Make;
    const char* Warning;
  } cases[] = {
      {"xls", [](const std::string& F) { return std::make_unique<TXLSFilter>(F); },
       "Excel File: 3 pictures, 4 lines, 2 boxes and 3 links were left out: the worksheet holds the cells' "
       "texts "
       "only (no pictures, lines, boxes or links)"},
      {"wk1", [](const std::string& F) { return std::make_unique<TWK1Filter>(F); },
       "Lotus 123 File: 3 pictures, 4 lines, 2 boxes and 3 links were left out: the worksheet holds the "
       "cells' "
       "texts only (no pictures, lines, boxes or links)"},
      {"wq1", [](const std::string& F) { return std::make_unique<TWQ1Filter>(F); },
       "Quattro File: 3 pictures, 4 lines, 2 boxes and 3 links were left out: the worksheet holds the cells' "
       "texts only (no pictures, lines, boxes or links)"},
  };
  for (const TCase& c : cases) {
    for (TColumnPlacement columns : {TColumnPlacement::Order, TColumnPlacement::Position}) {
      SCOPED_TRACE(std::string(c.Name) + (columns == TColumnPlacement::Order ? " order" : " position"));
      const TColumnsScope scope(c.Name == std::string("xls") ? static_cast<TSheetOptions&>(XLSFilterOptions())
                                : c.Name == std::string("wk1")
                                    ? static_cast<TSheetOptions&>(WK1FilterOptions())
                                    : static_cast<TSheetOptions&>(WQ1FilterOptions()),
                                columns);
      const std::string drawn = (dir.Path() / (std::string("drawn.") + c.Name)).string();
      const std::string plain = (dir.Path() / (std::string("plain.") + c.Name)).string();
      auto withDrawings = c.Make(drawn);
      RunJob(*withDrawings, report);
      ASSERT_EQ(withDrawings->Warnings().size(), 1u);
      EXPECT_EQ(withDrawings->Warnings()[0], c.Warning);
      auto without = c.Make(plain);
      RunJob(*without, bare);
      EXPECT_TRUE(without->Warnings().empty());
      EXPECT_EQ(test::ReadFile(drawn), test::ReadFile(plain));
    }
  }
}

}  // namespace
}  // namespace velto
