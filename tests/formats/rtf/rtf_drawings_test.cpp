// The RTF document's lines, boxes and pictures (shapes placed on the page's sheet), its links
// (hyperlink fields and the bookmarks of the pages they lead to) and the page breaks that give a
// page with drawings a sheet of its own, byte for byte.
#include <gtest/gtest.h>

#include "formats/rtf/rtf_filter.h"
#include "support/fixed_size_filter.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::MakeBox;
using test::MakeFont;
using test::MakeLine;
using test::MakePicture;
using test::MakeRun;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TRun;
using test::TTempDir;
using test::WithLink;

using TSizedRTF = test::TFixedSizeFilter<TRTFFilter>;

const TFont Times = MakeFont("Times New Roman", 12);

// A red pixel and another, as a PNG file of 72 bytes.
const std::string TinyPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02"
    "\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0f\x49\x44\x41\x54\x78\x9c\x63\xfc\xcf\xc0\xc0\xc0\xc0\x00\x00"
    "\x06\x08\x01\x01\xcb\x47\x76\x75\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    72);

// The document between the margins line and the closing brace.
std::string Body(const std::string& Document) {
  const std::size_t start = Document.find("\r\n") + 2;
  return Document.substr(start, Document.size() - start - 3);
}

// The body of a job whose runs are each 3 by 4.5 mm.
std::string ExportBody(const std::vector<TPage>& Pages) {
  TTempDir dir;
  TSizedRTF filter(dir.File("r.rtf"));
  for (const TPage& page : Pages)
    for (const TRun& run : page)
      if (run.Kind == TRecordingItemKind::Text) filter.SetSize(run.Text, 3000, 4500);
  RunJob(filter, Pages);
  return Body(test::ReadFile(dir.File("r.rtf")));
}

const std::string Shape = "{\\shp{\\*\\shpinst";
const std::string OnPage = "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0";
// The 2 by 1 cm rectangle at (1 cm, 5 cm), in twips.
const std::string Rect = "\\shpleft566\\shptop2834\\shpright1700\\shpbottom3401";

// A rectangle of one colour behind the text: a picture frame stretching a PNG of one pixel, whose
// colour the hex digits PixelData (its image data to the end of the file) hold.
std::string PixelPicture(const std::string& Rect, const std::string& Goal, const std::string& PixelData) {
  return Shape + Rect + OnPage +
         "\\shpfblwtxt1\\shpz1{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
         "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn pib}{\\sv "
         "{\\pict\\pngblip\\picw1\\pich1" +
         Goal +
         "\r\n89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de000000097048597300000ec4"
         "00000ec401952b0e1b0000000c49444154081d\r\n" +
         PixelData + "0000000049454e44ae426082\r\n}}}}}";
}
// The image data of a yellow, a blue and a red pixel.
const std::string YellowPixel = "63f8ff9f010004ff01ffcf58692c";
const std::string BluePixel = "636060f80f00010301009aaca947";
const std::string RedPixel = "63f8cfc00000030101005bdbf944";

struct TShapeCase {
  const char* Why;
  TRun Drawing;
  std::string Expected;  // its shape group
};

// A text run in the top left corner, drawn after a drawing, which goes into the run's paragraph.
TEST(RTFDrawings, EachDrawingIsAShapeOnThePage) {
  const TShapeCase cases[] = {
      {"a rule: its ends, its colour and width (EMU)", MakeLine(100, 500, 300, 500, {2, clRed}),
       Shape + "\\shpleft566\\shptop2834\\shpright1700\\shpbottom2834" + OnPage +
           "\\shpfblwtxt0\\shpz1{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn lineColor}{\\sv 255}}"
           "{\\sp{\\sn lineWidth}{\\sv 7200}}}}"},
      {"a dashed line rising to the right is flipped",
       MakeLine(100, 600, 300, 500, {5, clBlack, TPenStyle::psDash}),
       Shape + Rect + OnPage +
           "\\shpfblwtxt0\\shpz1{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fFlipV}{\\sv 1}}"
           "{\\sp{\\sn lineColor}{\\sv 0}}{\\sp{\\sn lineWidth}{\\sv 18000}}{\\sp{\\sn lineDashing}{\\sv "
           "1}}}}"},
      {"a filled box without a border", MakeBox(100, 500, 200, 100, clNavy),
       Shape + Rect + OnPage +
           "\\shpfblwtxt0\\shpz1{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv 8388608}}"
           "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fLine}{\\sv 0}}}}"},
      {"a frame without a fill", MakeBox(100, 500, 200, 100, clNone, {5, clBlue}),
       Shape + Rect + OnPage +
           "\\shpfblwtxt0\\shpz1{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFilled}{\\sv 0}}"
           "{\\sp{\\sn lineColor}{\\sv 16711680}}{\\sp{\\sn lineWidth}{\\sv 18000}}}}"},
      // LibreOffice keeps a drawing shape behind the text only in the document's first paragraph,
      // and a picture frame wherever it is.
      {"a box under the text drawn after it goes behind the text, as a picture of its colour",
       MakeBox(0, 0, 500, 100, clYellow),
       PixelPicture("\\shpleft0\\shptop0\\shpright2834\\shpbottom566", "\\picwgoal2834\\pichgoal566",
                    YellowPixel)},
      {"a framed box behind the text: its fill, then its border's top, bottom, left and right, each "
       "as wide as the pen and centred on its edge",
       MakeBox(0, 0, 500, 100, clYellow, {5, clBlue}),
       PixelPicture("\\shpleft0\\shptop0\\shpright2834\\shpbottom566", "\\picwgoal2834\\pichgoal566",
                    YellowPixel) +
           PixelPicture("\\shpleft-14\\shptop-14\\shpright2848\\shpbottom14", "\\picwgoal2862\\pichgoal28",
                        BluePixel) +
           PixelPicture("\\shpleft-14\\shptop552\\shpright2848\\shpbottom580", "\\picwgoal2862\\pichgoal28",
                        BluePixel) +
           PixelPicture("\\shpleft-14\\shptop14\\shpright14\\shpbottom552", "\\picwgoal28\\pichgoal538",
                        BluePixel) +
           PixelPicture("\\shpleft2820\\shptop14\\shpright2848\\shpbottom552", "\\picwgoal28\\pichgoal538",
                        BluePixel)},
      {"a rule behind the text: the pen's band along it", MakeLine(0, 20, 300, 20, {2, clRed}),
       PixelPicture("\\shpleft0\\shptop108\\shpright1700\\shpbottom119", "\\picwgoal1700\\pichgoal11",
                    RedPixel)},
      {"a sloping line behind the text stays a line shape", MakeLine(0, 40, 100, 0, {2, clRed}),
       Shape + "\\shpleft0\\shptop0\\shpright566\\shpbottom226" + OnPage +
           "\\shpfblwtxt1\\shpz1{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
           "{\\sp{\\sn fFlipV}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv 255}}{\\sp{\\sn lineWidth}{\\sv "
           "7200}}}}"},
      {"a picture frame holding the PNG file as hex, 64 bytes a line",
       MakePicture(100, 500, 200, 100, TPicture::FromBytes(TinyPng)),
       Shape + Rect + OnPage +
           "\\shpfblwtxt0\\shpz1{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn "
           "fLine}{\\sv 0}}"
           "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw2\\pich1\\picwgoal1134\\pichgoal567\r\n"
           "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000f49444154789c63fccfc0c0c"
           "0c0"
           "000006080101cb47767500000000\r\n"
           "49454e44ae426082\r\n}}}}}"},
  };
  for (const TShapeCase& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_TRUE(SameBytes(ExportBody({{c.Drawing, MakeRun(25, 0, "T", Times)}}),
                          c.Expected + "\\sl-255 T\\par \\pard \r\n\\pard "));
  }
}

TEST(RTFDrawings, AJpegPictureIsAJpegBlipAndStacksByDrawingOrder) {
  const std::string body =
      ExportBody({{MakeRun(25, 0, "T", Times), MakePicture(100, 500, 200, 100, test::PhotoPicture()),
                   MakeLine(100, 500, 300, 500, {2, clRed})}});
  // The line was drawn after the picture and covers it; the picture stands after the line, as
  // LibreOffice sends every shape after a picture in front of the text.
  const std::size_t line = body.find("\\shpz3{\\sp{\\sn shapeType}{\\sv 20}}");
  const std::size_t picture = body.find("\\shpz2{\\sp{\\sn shapeType}{\\sv 75}}");
  ASSERT_NE(line, std::string::npos) << body;
  ASSERT_NE(picture, std::string::npos) << body;
  EXPECT_LT(line, picture);
  EXPECT_NE(body.find("{\\pict\\jpegblip\\picw160\\pich120\\picwgoal1134\\pichgoal567\r\nffd8ffe0"),
            std::string::npos);
  // The text stays in front of both: it was drawn first, neither goes behind it.
  EXPECT_EQ(body.find("fBehindDocument"), std::string::npos);
}

TEST(RTFDrawings, LinksAreHyperlinkFieldsAndLeadToBookmarkedPages) {
  const TFont link = MakeFont("Times New Roman", 12, {TFontStyle::fsUnderline}, clBlue);
  const std::string body =
      ExportBody({{WithLink(MakeRun(25, 0, "Web", Times), TLink::Web("https://e.com/a\"b\\c{d}\xC3\xA9")),
                   WithLink(MakeRun(1000, 0, "Two", link), TLink::ToPage(2))},
                  {MakeRun(25, 0, "Here", Times)},
                  {WithLink(MakeRun(25, 0, "Back", Times), TLink::ToPage(1))}});
  // The address in quotes: a quote and bytes beyond ASCII percent-encoded, a backslash doubled
  // for the field and each backslash and brace escaped for the document. The run's formatting is
  // the field's result.
  EXPECT_TRUE(SameBytes(
      body,
      "{\\*\\bkmkstart page1}{\\*\\bkmkend page1}"
      "\\sl-255\\tx5528 {\\field{\\*\\fldinst HYPERLINK "
      "\"https://e.com/a%22b\\\\\\\\c\\{d\\}%C3%A9\"}{\\fldrslt Web}}"
      "\\tab {\\field{\\*\\fldinst HYPERLINK \\\\l \"page2\"}{\\fldrslt \\cf2 \\ul Two\\plain }}\\par \\pard "
      "\r\n"
      "\\pard {\\*\\bkmkstart page2}{\\*\\bkmkend page2}\\sl-255 Here\\par \\pard \r\n"
      "\\pard \\sl-255 {\\field{\\*\\fldinst HYPERLINK \\\\l \"page1\"}{\\fldrslt Back}}\\par \\pard \r\n"
      "\\pard "));
}

// A link to a page the job does not have leads nowhere, and costs nothing however large its number.
TEST(RTFDrawings, ALinkToAMissingPageHasNoBookmark) {
  const std::string body = ExportBody(
      {{WithLink(MakeRun(25, 0, "Far", Times), TLink::ToPage(2000000000))}, {MakeRun(25, 0, "Next", Times)}});
  EXPECT_TRUE(SameBytes(body,
                        "\\sl-255 {\\field{\\*\\fldinst HYPERLINK \\\\l \"page2000000000\"}{\\fldrslt Far}}"
                        "\\par \\pard \r\n\\pard \\sl-255 Next\\par \\pard \r\n\\pard "));
}

// A page with drawings begins a sheet, and so does the page after it; a page of drawings alone
// holds them in a paragraph of a twip; the shapes go into the first paragraph of their page, after
// the line spacing of a spacing paragraph.
TEST(RTFDrawings, APageWithDrawingsHasASheetOfItsOwn) {
  const TRun rule = MakeLine(100, 500, 300, 500, {2, clRed});
  const std::string shape =
      Shape + "\\shpleft566\\shptop2834\\shpright1700\\shpbottom2834" + OnPage +
      "\\shpfblwtxt0\\shpz1{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn lineColor}{\\sv 255}}"
      "{\\sp{\\sn lineWidth}{\\sv 7200}}}}";
  const std::string shape2 =
      Shape + "\\shpleft566\\shptop2834\\shpright1700\\shpbottom2834" + OnPage +
      "\\shpfblwtxt0\\shpz2{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn lineColor}{\\sv 255}}"
      "{\\sp{\\sn lineWidth}{\\sv 7200}}}}";
  const std::string body = ExportBody({{MakeRun(25, 0, "One", Times)},
                                       {MakeRun(25, 100, "Two", Times), rule},
                                       {MakeRun(25, 0, "Three", Times)},
                                       {MakeRun(25, 0, "Four", Times)},
                                       {rule}});
  EXPECT_TRUE(SameBytes(body,
                        "\\sl-255 One\\par \\pard \r\n\\pard "
                        "\\page \\pard\\sl-425" +
                            shape2 +
                            "\\par \r\n\\sl-255 Two\\par \\pard \r\n\\pard "
                            "\\page \\sl-255 Three\\par \\pard \r\n\\pard "
                            "\\sl-255 Four\\par \\pard \r\n\\pard "
                            "\\page \\pard\\sl-1" +
                            shape + "\\par \r\n\\pard "));
}

}  // namespace
}  // namespace velto
