#include <velto/recording_reader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>
#include <streambuf>

namespace velto {
namespace {

std::vector<TRecordingPage> ReadAll(TRecordingSource& Source) {
  std::vector<TRecordingPage> pages;
  TRecordingPage page;
  while (Source.NextPage(page)) pages.push_back(std::move(page));
  return pages;
}

// Named fonts, defaults, colours in both notations, alignments, inline fonts and Windows-1252 text.
const char* const Document = R"({
  "paper": {"width": 2159, "height": 2794},
  "fonts": {"body": {"name": "Times New Roman", "size": 12, "style": ["bold", "underline"], "color": "#102030"}},
  "options": {"html": {"title": "Ventes \u00e9t\u00e9", "UseFileName": true}, "bmp": {"pixelformat": 24}},
  "pages": [
    {"runs": [
      {"x": 100.5, "y": -20, "text": "Caf\u00e9 \u20ac 5", "font": "body", "background": "#FF8000", "align": "right"},
      {"x": 0, "y": 0, "text": "plain"},
      {"x": 1, "y": 2, "text": "a", "font": {"name": "Courier New", "size": 9, "style": ["italic", "strikeout"]},
       "background": 2147483663, "align": "center"},
      {"x": 3, "y": 4, "text": "b", "font": {"size": 9, "style": ["strikeout", "italic"], "name": "Courier New"},
       "background": 255},
      {"x": 5, "y": 6, "text": "\u2192 \ud83d\ude00", "font": {"name": "Courier New", "size": 10}}
    ]},
    {},
    {"runs": []}
  ]})";

TEST(RecordingReader, ReadsEveryPartOfADocument) {
  auto source = OpenRecordingDocument(Document, "sales.json", nullptr, TTextEncoding::Windows1252);
  const TRecordingHeader& h = source->Header();
  EXPECT_EQ(h.PaperWidth, 2159);
  EXPECT_EQ(h.PaperHeight, 2794);
  EXPECT_EQ(h.Options, (std::vector<TRecordingOption>{{"html", "title", "Ventes \xE9t\xE9"},
                                                      {"html", "UseFileName", "true"},
                                                      {"bmp", "pixelformat", "24"}}));
  std::vector<TRecordingPage> pages = ReadAll(*source);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(pages[1].Runs.empty());
  EXPECT_TRUE(pages[2].Runs.empty());
  const std::vector<TRecordingRun>& runs = pages[0].Runs;
  ASSERT_EQ(runs.size(), 5u);

  EXPECT_EQ(runs[0].X, 100.5);
  EXPECT_EQ(runs[0].Y, -20);
  EXPECT_EQ(runs[0].Text, "Caf\xE9 \x80 5");
  EXPECT_EQ(runs[0].Font, &h.Fonts.at("body"));
  EXPECT_EQ(*runs[0].Font,
            (TFont{"Times New Roman", 12, {TFontStyle::fsBold, TFontStyle::fsUnderline}, 0x302010}));
  EXPECT_EQ(runs[0].Background, 0x0080FFu);  // "#RRGGBB" becomes 0x00BBGGRR
  EXPECT_EQ(runs[0].Alignment, taRightJustify);

  EXPECT_EQ(runs[1].Font, &h.DefaultFont);
  EXPECT_EQ(*runs[1].Font, TFont{});  // Arial 10, black, no style
  EXPECT_EQ(runs[1].Background, clWhite);
  EXPECT_EQ(runs[1].Alignment, taLeftJustify);

  EXPECT_EQ(runs[2].Background, clBtnFace);
  EXPECT_EQ(runs[2].Alignment, taCenter);
  EXPECT_EQ(*runs[2].Font,
            (TFont{"Courier New", 9, {TFontStyle::fsItalic, TFontStyle::fsStrikeOut}, clBlack}));
  // Equal inline fonts are one object of the page; a different one is another.
  EXPECT_EQ(runs[3].Font, runs[2].Font);
  EXPECT_NE(runs[4].Font, runs[2].Font);
  EXPECT_EQ(pages[0].InlineFonts.size(), 2u);
  EXPECT_EQ(runs[3].Background, clRed);

  // U+2192 and U+1F600 are beyond Windows-1252.
  EXPECT_EQ(runs[4].Text, "? ?");
  EXPECT_EQ(source->ReplacedCharacters(), 2);
}

TEST(RecordingReader, HandsTextsOnInUtf8WhenAskedTo) {
  auto source = OpenRecordingDocument(Document, "sales.json", nullptr, TTextEncoding::Utf8);
  EXPECT_EQ(source->Header().Options[0].Value, "Ventes \xC3\xA9t\xC3\xA9");
  const std::vector<TRecordingPage> pages = ReadAll(*source);
  ASSERT_FALSE(pages.empty());
  const auto& runs = pages[0].Runs;
  EXPECT_EQ(runs[0].Text, "Caf\xC3\xA9 \xE2\x82\xAC 5");
  EXPECT_EQ(runs[4].Text, "\xE2\x86\x92 \xF0\x9F\x98\x80");
  EXPECT_EQ(source->ReplacedCharacters(), 0);
  // An escaped lone surrogate is still refused where it stands.
  auto bad = OpenRecordingDocument(R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "\ud800"}]}]})", "bad.json",
                                   nullptr, TTextEncoding::Utf8);
  TRecordingPage page;
  EXPECT_THROW(bad->NextPage(page), ERecordingError);
}

// Plainly written keys and values are read straight from the text; escapes, other spellings of
// numbers, white space and key orders must read the same as the plain form.
TEST(RecordingReader, EverySpellingOfARunReadsAlike) {
  const std::string plain = R"({"x": 5, "y": -20, "text": "Total", "font": "f", "background": "#FF8000", "align": "right"})";
  const char* const spellings[] = {
      R"({"\u0078": 5, "y": -20, "t\u0065xt": "Total", "font": "f", "background": "#FF8000", "align": "right"})",
      R"({"x": 5.0, "y": -2e1, "text": "T\u006ftal", "font": "\u0066", "background": "\u0023ff8000", "align": "\u0072ight"})",
      R"({"align": "right", "background": "#ff8000", "font": "f", "text": "Total", "y": -20.0, "x": 50e-1})",
      R"({"x": 5, "y": -20, "text": "Total", "font": "f", "background": "#FF80\u00300", "align": "right"})",
      R"({ "x" : 5 , "y":-20 ,"text" : "Total"
         , "font" : "f" ,"background":"#FF8000","align"	:	"right" })",
  };
  auto read = [](const std::string& Run) {
    auto source = OpenRecordingDocument(
        R"({"fonts": {"f": {"size": 12}}, "pages": [{"runs": [)" + Run + "]}]}", "spelling.json");
    std::vector<TRecordingPage> pages = ReadAll(*source);
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Runs.size(), 1u);
    const TRecordingRun& r = pages[0].Runs.at(0);
    return std::make_tuple(r.X, r.Y, r.Text, r.Font->Size, r.Background, r.Alignment);
  };
  const auto expected = read(plain);
  EXPECT_EQ(expected, std::make_tuple(5.0, -20.0, std::string("Total"), 12, TColor{0x0080FF}, taRightJustify));
  for (const char* spelling : spellings) EXPECT_EQ(read(spelling), expected) << spelling;

  // A minus zero stays negative; eight digits and more read exactly.
  auto x = [](const std::string& Number) {
    auto source = OpenRecordingDocument(R"({"pages": [{"runs": [{"x": )" + Number + R"(, "y": 0, "text": ""}]}]})",
                                        "x.json");
    std::vector<TRecordingPage> pages = ReadAll(*source);
    return pages.at(0).Runs.at(0).X;
  };
  EXPECT_TRUE(std::signbit(x("-0")));
  EXPECT_EQ(x("21474793"), 21474793.0);
  EXPECT_EQ(x("-21474793"), -21474793.0);
  EXPECT_THROW(x("21474794"), ERecordingError);  // one past the range
  // Numbers JSON does not allow are refused, not read by their digits.
  for (const char* bad : {"01", "-", "-01", "1x", "+1", "0x10"}) EXPECT_THROW(x(bad), ERecordingError) << bad;
}

// The names of alignments, font styles, kinds and pen styles are read in any letter case, as the
// command's format names are; the lower-case spelling is the one written out.
TEST(RecordingReader, NamesReadInAnyLetterCase) {
  auto read = [](const std::string& Align, const std::string& Style, const std::string& Kind,
                 const std::string& Pen) {
    auto source = OpenRecordingDocument(
        R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "align": ")" + Align +
            R"(", "font": {"style": [")" + Style + R"(", "bold"]}},
          {"kind": ")" + Kind + R"(", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "width": 1, "style": ")" + Pen + R"("},
          {"kind": "box", "x": 1, "y": 2, "width": 3, "height": 4, "border": {"width": 1, "style": ")" +
            Pen + R"("}}]}]})",
        "case.json");
    std::vector<TRecordingPage> pages = ReadAll(*source);
    const std::vector<TRecordingRun>& runs = pages.at(0).Runs;
    EXPECT_EQ(runs.size(), 3u);
    return std::make_tuple(runs.at(0).Alignment, runs.at(0).Font->Style.Mask(), runs.at(1).Kind,
                           runs.at(1).Drawing->Pen.Style, runs.at(2).Drawing->Pen.Style);
  };
  const auto lower = read("center", "italic", "line", "dash");
  EXPECT_EQ(lower, std::make_tuple(taCenter, TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}.Mask(),
                                   TRecordingItemKind::Line, TPenStyle::psDash, TPenStyle::psDash));
  EXPECT_EQ(read("Center", "Italic", "Line", "Dash"), lower);
  EXPECT_EQ(read("CENTER", "ITALIC", "LINE", "DASH"), lower);
  EXPECT_EQ(read("cEnTeR", "iTaLiC", "lInE", "dAsH"), lower);
  EXPECT_EQ(std::get<0>(read("Right", "Italic", "line", "Solid")), taRightJustify);
  EXPECT_EQ(std::get<3>(read("Right", "Italic", "line", "Solid")), TPenStyle::psSolid);
}

TEST(RecordingReader, ReadsTheHeaderFirstWhenPagesComeBeforeIt) {
  auto source = OpenRecordingDocument(
      R"({"pages": [{"runs": [{"text": "t", "font": "f", "x": 1, "y": 2}]}], "fonts": {"f": {"size": 20}},
          "paper": {"height": 1000}})",
      "late.json");
  EXPECT_EQ(source->Header().PaperWidth, 2100);  // the width keeps its default
  EXPECT_EQ(source->Header().PaperHeight, 1000);
  std::vector<TRecordingPage> pages = ReadAll(*source);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].Runs.size(), 1u);
  EXPECT_EQ(pages[0].Runs[0].Font->Size, 20);
}

TEST(RecordingReader, StreamFormReadsLikeTheDocumentForm) {
  std::istringstream in(
      "\n{\"fonts\": {\"f\": {\"name\": \"Courier New\"}}, \"paper\": {\"width\": 1000, \"height\": 500}}\r\n"
      "{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"one\", \"font\": \"f\"}]}\n"
      "   \n"
      "{}\n"
      "{\"runs\": [{\"x\": 3, \"y\": 4, \"text\": \"two\", \"font\": {\"size\": 7}}]}");  // no final line
                                                                                          // feed
  auto source = OpenRecordingStream(in, "in.jsonl");
  EXPECT_EQ(source->Header().PaperWidth, 1000);
  EXPECT_EQ(source->Header().PaperHeight, 500);
  std::vector<TRecordingPage> pages = ReadAll(*source);
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_EQ(pages[0].Runs.size(), 1u);
  EXPECT_EQ(pages[0].Runs[0].Text, "one");
  EXPECT_EQ(pages[0].Runs[0].Font->Name, "Courier New");
  EXPECT_TRUE(pages[1].Runs.empty());
  ASSERT_EQ(pages[2].Runs.size(), 1u);
  EXPECT_EQ(pages[2].Runs[0].Font->Size, 7);
}

TEST(RecordingReader, SkipsAByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  auto document = OpenRecordingDocument(bom + R"({"paper": {"width": 1234}, "pages": [{}]})", "bom.json");
  EXPECT_EQ(document->Header().PaperWidth, 1234);
  EXPECT_EQ(ReadAll(*document).size(), 1u);
  std::istringstream in(bom + "{\"paper\": {\"width\": 1234}}\n{}\n");
  auto stream = OpenRecordingStream(in, "bom.jsonl");
  EXPECT_EQ(stream->Header().PaperWidth, 1234);
  EXPECT_EQ(ReadAll(*stream).size(), 1u);
  // Columns on the first line count from after the mark.
  try {
    OpenRecordingDocument(bom + R"({"pages": 1})", "bom.json");
    FAIL() << "no error";
  } catch (const ERecordingError& e) {
    EXPECT_STREQ(e.what(), "bom.json:1:11: pages: expected an array of pages, found a number");
  }
}

// An endless stream of pages: the reader must hand out pages while the stream goes on.
class TEndlessPages : public std::streambuf {
 protected:
  int_type underflow() override {
    Line = First ? "{\"paper\": {\"width\": 2100, \"height\": 2970}}\n"
                 : "{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"page " + std::to_string(++Count) + "\"}]}\n";
    First = false;
    setg(Line.data(), Line.data(), Line.data() + Line.size());
    return traits_type::to_int_type(Line[0]);
  }

 private:
  std::string Line;
  bool First = true;
  int Count = 0;
};

TEST(RecordingReader, StreamFormIsReadPageByPage) {
  TEndlessPages pages;
  std::istream in(&pages);
  auto source = OpenRecordingStream(in, "endless");
  TRecordingPage page;
  for (int i = 1; i <= 20000; ++i) {
    ASSERT_TRUE(source->NextPage(page));
    ASSERT_EQ(page.Runs.size(), 1u);
    ASSERT_EQ(page.Runs[0].Text, "page " + std::to_string(i));
  }
}

TEST(RecordingReader, ConvertsUtf8ToWindows1252) {
  struct TCase {
    std::string Utf8;
    bool Valid;
    std::string Cp1252;
    std::int64_t Replaced;
  };
  const TCase cases[] = {
      {"plain", true, "plain", 0},
      {"\xC3\xA9\xE2\x82\xAC\xC5\x93", true, "\xE9\x80\x9C", 0},  // é € œ
      {"\xE2\x86\x92\xF0\x9F\x98\x80", true, "??", 2},            // → and an emoji
      // The C1 controls, among them those of the five bytes Windows-1252 leaves undefined, which
      // readers refuse (xlrd the whole worksheet): each becomes ? and is counted.
      {"a\xC2\x81"
       "b\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
       true, "a?b????", 5},
      {"\xC2\x80\xC2\x85\xC2\x9F", true, "???", 3},  // U+0080, U+0085 (next line), U+009F
      // What the bytes 0x80 to 0x9F stand for stays: €, ‚, Ž, Ÿ; and the first byte after them.
      {"\xE2\x82\xAC\xE2\x80\x9A\xC5\xBD\xC5\xB8\xC2\xA0", true, "\x80\x82\x8E\x9F\xA0", 0},
      {"\xC3", false, "", 0},              // cut short
      {"\xC0\xAF", false, "", 0},          // overlong
      {"\xED\xA0\x80", false, "", 0},      // surrogate
      {"\xF4\x90\x80\x80", false, "", 0},  // beyond U+10FFFF
  };
  for (const TCase& c : cases) {
    std::string out;
    std::int64_t replaced = 0;
    EXPECT_EQ(Utf8ToEngineText(c.Utf8, out, replaced, TTextEncoding::Windows1252), c.Valid) << c.Utf8;
    if (c.Valid) {
      EXPECT_EQ(out, c.Cp1252);
    }
    EXPECT_EQ(replaced, c.Replaced);
    // Asked for UTF-8, the text is checked alike and handed on as it is.
    out.clear();
    replaced = 0;
    EXPECT_EQ(Utf8ToEngineText(c.Utf8, out, replaced, TTextEncoding::Utf8), c.Valid) << c.Utf8;
    if (c.Valid) {
      EXPECT_EQ(out, c.Utf8);
    }
    EXPECT_EQ(replaced, 0);
  }
  EXPECT_EQ(FindInvalidUtf8("ab\xC3(d"), 2u);
}

}  // namespace
}  // namespace velto
