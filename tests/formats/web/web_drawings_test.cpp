// The lines, boxes, pictures and links of the web pages: the elements that hold them, byte for
// byte, the picture files beside the pages, and their names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "formats/web/web_page.h"
#include "support/fixed_size_filter.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::MakeBox;
using test::MakeFont;
using test::MakeLine;
using test::MakePicture;
using test::ReadFile;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TTempDir;
using test::WithLink;

// The options are shared by every writer object: each test starts from the defaults and leaves
// them so.
class WebDrawings : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    TVeltoOptions& options = VeltoFilters();
    *options.HTMLOptions = THTMLFilterOptions();
    *options.CSS2Options = TCSS2FilterOptions();
  }
};

const TColor Navy = 0x64381F;  // #1F3864

// A page with one of each kind, in this drawing order: a box, a run over it linking to a web
// address, a solid rule, a dashed vertical rule, a slanted rule, a picture whose description
// needs escaping, a run linking to page 2; then page 2 with one run.
std::vector<TPage> OneOfEach() {
  const TFont font = MakeFont("Arial", 10);
  const TPicture logo = test::LogoPicture().WithDescription("Logo \"A\" <&> caf\xE9");
  return {{MakeBox(100, 100, 500, 80, Navy, {5, clBlack}),
           WithLink(test::MakeRun(150, 120, "Site", font),
                    TLink::Web("https://example.com/?a=1&b=\"<2>\"&c=caf\xE9")),
           MakeLine(100, 300, 1000, 300, {5, Navy}),
           MakeLine(1200, 100, 1200, 400, {3, clRed, TPenStyle::psDash}),
           MakeLine(100, 500, 400, 800, {10, clBlack}), MakePicture(1000, 500, 480, 240, logo),
           WithLink(test::MakeRun(150, 1000, "Next", font, taRightJustify), TLink::ToPage(2))},
          {test::MakeRun(150, 120, "Two", font)}};
}

template <class TFilter>
std::string ExportOneOfEach(const TTempDir& Dir, std::vector<std::string>* Written = nullptr) {
  test::TFixedSizeFilter<TFilter> filter(Dir.File("job.htm"));
  for (const char* text : {"Site", "Next", "Two"}) filter.SetSize(text, 10000, 4000);
  RunJob(filter, OneOfEach(), 2100, 2970, true);
  if (Written) *Written = filter.WrittenFiles();
  return ReadFile(Dir.File("RPT0001.HTM"));
}

// What follows From in Page, up to To.
std::string Between(const std::string& Page, const std::string& From, const std::string& To) {
  const std::size_t from = Page.find(From);
  if (from == std::string::npos) return "(no " + From + ")";
  const std::size_t start = from + From.size();
  const std::size_t to = Page.find(To, start);
  return Page.substr(start, to == std::string::npos ? std::string::npos : to - start);
}

// The elements of the drawings, their edges truncated to pixels as the runs' places are (10 mm is
// 37.8 px: 37 px). A rule's width is its pen's, rounded (0.5 mm: 2 px), and the rule lies across
// its line, half on each side (the 0.3 mm rule at 120 mm starts at 119.85 mm: 452 px).
const std::string Alt = "Logo &quot;A&quot; &lt;&amp;&gt; caf\xE9";
std::string DrawingElements(const std::string& ZBox, const std::string& ZRule, const std::string& ZDashed,
                            const std::string& ZSlanted, const std::string& ZPicture) {
  return "<DIV STYLE=\"position: absolute;left: 37px;top: 37px;width: 189px;height: 31px;box-sizing: "
         "border-box;background-color: #1F3864;border: 2px solid #000000;z-index: " +
         ZBox +
         ";\"></DIV>\r\n"
         "<DIV STYLE=\"position: absolute;left: 37px;top: 112px;width: 340px;height: 0px;border-top: 2px "
         "solid "
         "#1F3864;z-index: " +
         ZRule +
         ";\"></DIV>\r\n"
         "<DIV STYLE=\"position: absolute;left: 452px;top: 37px;width: 0px;height: 114px;border-left: 1px "
         "dashed "
         "#FF0000;z-index: " +
         ZDashed +
         ";\"></DIV>\r\n"
         // From (37, 188) px to (151, 302) px: 161.22 px long, turned by 45 degrees about its first end
         "<DIV STYLE=\"position: absolute;left: 37px;top: 186px;width: 161.22px;height: 0px;border-top: 4px "
         "solid "
         "#000000;transform-origin: 0 2px;transform: rotate(45deg);z-index: " +
         ZSlanted +
         ";\"></DIV>\r\n"
         "<IMG SRC=\"RPT_0001.png\" ALT=\"" +
         Alt + "\" STYLE=\"position: absolute;left: 377px;top: 188px;width: 182px;height: 91px;z-index: " +
         ZPicture + ";\">\r\n";
}

const std::string WebHref = "https://example.com/?a=1&amp;b=&quot;&lt;2&gt;&quot;&amp;c=caf%C3%A9";

TEST_F(WebDrawings, CSS2ElementsByteForByte) {
  TTempDir dir;
  const std::string page = ExportOneOfEach<TCSS2Filter>(dir);
  // Each stacked by its drawing order, among the runs' z-indexes, after the runs.
  EXPECT_TRUE(
      SameBytes(Between(page, "<TR><TD HEIGHT=1122>", "</TD></TABLE>"),
                "<DIV STYLE=\"position: absolute;left: 56px;top: 45px;width: 37px;height: 15px;"
                "line-height: 15px;white-space: nowrap;z-index: 2;font-size: 10pt;font-family: Arial;"
                "color: #000000;\"><A HREF=\"" +
                    WebHref +
                    "\" STYLE=\"color: inherit; text-decoration: none\">Site</A></DIV>\r\n"
                    "<DIV STYLE=\"position: absolute;left: 11px;top: 377px;width: 37px;height: 15px;"
                    "line-height: 15px;white-space: nowrap;z-index: 7;text-align: right;display: flex;"
                    "justify-content: flex-end;font-size: 10pt;font-family: Arial;color: #000000;\">"
                    "<A HREF=\"RPT0002.HTM\" STYLE=\"color: inherit; text-decoration: none\">Next</A>"
                    "</DIV>\r\n" +
                    DrawingElements("1", "3", "4", "5", "6")));
}

TEST_F(WebDrawings, HTMLTableElementsByteForByte) {
  TTempDir dir;
  const std::string page = ExportOneOfEach<THTMLFilter>(dir);
  // The runs' cells hold their anchors.
  EXPECT_TRUE(SameBytes(Between(page, "<TD WIDTH=56></TD>", "</TD>"),
                        "<TD WIDTH=37 HEIGHT=15 NOWRAP><A HREF=\"" + WebHref +
                            "\" STYLE=\"color: inherit; text-decoration: none\">Site</A>"));
  EXPECT_TRUE(SameBytes(Between(page, "<TD WIDTH=11></TD>", "</TD>"),
                        "<TD WIDTH=37 HEIGHT=15 NOWRAP ALIGN=RIGHT><SPAN><A HREF=\"RPT0002.HTM\" "
                        "STYLE=\"color: inherit; text-decoration: none\">Next</A></SPAN>"));
  // After the last table, before the navigation line: the box, which the run drawn after it
  // overlaps, beneath the tables; the rest over them.
  EXPECT_TRUE(SameBytes(Between(page, "\r\n</TABLE>\r\n<DIV", "<H1>"),
                        DrawingElements("-2", "1", "1", "1", "1").substr(4)));
  EXPECT_LT(page.rfind("</TABLE>"), page.find("<DIV STYLE=\"position: absolute;"))
      << "the drawings follow the last table";
}

// A drawing goes beneath the tables only when a run drawn after it overlaps it; a picture drawn
// after a run covers it.
TEST_F(WebDrawings, HTMLTableStacksByWhatIsDrawnLater) {
  const TFont font = MakeFont("Arial", 10);
  struct TCase {
    const char* Why;
    TPage Page;
    const char* ZIndex;
  } cases[] = {
      {"a box under a later run",
       {MakeBox(100, 100, 500, 80, Navy), test::MakeRun(150, 120, "x", font)},
       "-2"},
      {"a box beside a later run",
       {MakeBox(100, 500, 500, 80, Navy), test::MakeRun(150, 120, "x", font)},
       "1"},
      {"a picture over an earlier run",
       {test::MakeRun(150, 120, "x", font), MakePicture(100, 100, 500, 80, test::PhotoPicture())},
       "1"},
      {"a rule through a later run",
       {MakeLine(100, 130, 900, 130), test::MakeRun(150, 120, "x", font)},
       "-2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    THTMLFilter filter(dir.File("job.htm"));
    RunJob(filter, {c.Page});
    const std::string page = ReadFile(dir.File("RPT0001.HTM"));
    EXPECT_NE(page.find(std::string("z-index: ") + c.ZIndex + ";\">"), std::string::npos) << page;
  }
}

// Both writers, and their names for the picture files.
template <class TFilter>
void CheckPictureFiles(bool UseFileName) {
  TTempDir dir;
  const TPicture logo = test::LogoPicture();
  const TPicture photo = test::PhotoPicture();
  const TFont font = MakeFont("Arial", 10);
  // The logo on both pages, once under another description; the photo once.
  const std::vector<TPage> report = {
      {MakePicture(100, 100, 480, 240, logo), MakePicture(100, 500, 160, 120, photo)},
      {MakePicture(100, 100, 480, 240, logo.WithDescription("again")), test::MakeRun(100, 500, "x", font)}};
  const std::string job = dir.File("a b&c.htm");
  TFilter filter(job);
  RunJob(filter, report);
  const std::string png = UseFileName ? "a b&c_0001.png" : "RPT_0001.png";
  const std::string jpg = UseFileName ? "a b&c_0002.jpg" : "RPT_0002.jpg";
  const std::string page1 = UseFileName ? "a b&c0001.htm" : "RPT0001.HTM";
  const std::string page2 = UseFileName ? "a b&c0002.htm" : "RPT0002.HTM";
  // Each file is listed as it is complete: a picture before the first page that shows it.
  EXPECT_EQ(filter.WrittenFiles(),
            (std::vector<std::string>{dir.File(png), dir.File(jpg), dir.File(page1), dir.File(page2)}));
  EXPECT_EQ(ReadFile(dir.File(png)), logo.Bytes());
  EXPECT_EQ(ReadFile(dir.File(jpg)), photo.Bytes());
  const std::string src = UseFileName ? "SRC=\"a%20b&amp;c_0001.png\"" : "SRC=\"RPT_0001.png\"";
  EXPECT_NE(ReadFile(dir.File(page1)).find(src + " ALT=\"Velto logo\""), std::string::npos);
  EXPECT_NE(ReadFile(dir.File(page2)).find(src + " ALT=\"again\""), std::string::npos);
  // A second job of the same writer writes its own files again, numbered from 1.
  std::filesystem::remove(dir.File(png));
  RunJob(filter, {{MakePicture(100, 100, 160, 120, photo)}});
  EXPECT_EQ(
      filter.WrittenFiles(),
      (std::vector<std::string>{dir.File(UseFileName ? "a b&c_0001.jpg" : "RPT_0001.jpg"), dir.File(page1)}));
}

TEST_F(WebDrawings, PictureFilesOncePerJobBesideThePages) {
  for (bool useFileName : {false, true}) {
    SCOPED_TRACE(useFileName ? "named after the job file" : "RPT");
    VeltoFilters().HTMLOptions->UseFileName = useFileName;
    VeltoFilters().CSS2Options->UseFileName = useFileName;
    CheckPictureFiles<THTMLFilter>(useFileName);
    CheckPictureFiles<TCSS2Filter>(useFileName);
  }
}

TEST_F(WebDrawings, PictureFileNames) {
  EXPECT_EQ(WebPictureFileName("d/rep.htm", 1, true, TPictureFormat::pfPNG, true), "d/rep_0001.png");
  EXPECT_EQ(WebPictureFileName("d/rep.htm", 12345, true, TPictureFormat::pfJPEG, false), "rep_12345.jpg");
  EXPECT_EQ(WebPictureFileName("d/rep.htm", 2, false, TPictureFormat::pfJPEG, true), "d/RPT_0002.jpg");
  EXPECT_EQ(WebPictureFileName("rep", 3, true, TPictureFormat::pfPNG, true), "rep_0003.png");
}

// A picture file that cannot be written fails the page that shows it, naming the file.
TEST_F(WebDrawings, PictureFileThatCannotBeWritten) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("RPT_0001.png"));
  THTMLFilter filter(dir.File("job.htm"));
  try {
    RunJob(filter, {{MakePicture(100, 100, 480, 240, test::LogoPicture())}});
    FAIL() << "no error";
  } catch (const EPrinter& e) {
    EXPECT_NE(std::string(e.what()).find("File Error: " + dir.File("RPT_0001.png")), std::string::npos)
        << e.what();
  }
}

// A long report with the same logo on every page: one picture file, which every page shows.
TEST_F(WebDrawings, TenThousandPagesShareOneLogoFile) {
  TTempDir dir;
  const TFont font = MakeFont("Arial", 10);
  std::vector<TPage> report(10000, TPage{MakePicture(100, 100, 480, 240, test::LogoPicture()),
                                         test::MakeRun(700, 120, "Invoice", font)});
  {
    THTMLFilter filter(dir.File("job.htm"));
    std::size_t pictures = 0, pages = 0;
    filter.OnFileWritten = [&](const std::string& Name) { ++(Name.ends_with(".png") ? pictures : pages); };
    RunJob(filter, report);
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(pages, 10000u);
  }
  EXPECT_EQ(dir.Files().size(), 10001u);
  std::size_t shown = 0;
  for (const std::string& name : dir.Files()) {
    if (!name.ends_with(".HTM")) continue;
    const std::string page = ReadFile(dir.File(name));
    std::size_t images = 0;
    for (std::size_t at = page.find("<IMG "); at != std::string::npos; at = page.find("<IMG ", at + 1))
      ++images;
    shown += images == 1 && page.find("<IMG SRC=\"RPT_0001.png\"") != std::string::npos;
  }
  EXPECT_EQ(shown, 10000u);
}

}  // namespace
}  // namespace velto
