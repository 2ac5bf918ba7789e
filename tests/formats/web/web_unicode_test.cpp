// Texts beyond Windows-1252 in both web writers: the pages stay windows-1252, and each character it
// lacks goes as a numeric character reference, in run texts, font names and the HTML options.
#include <gtest/gtest.h>

#include <map>
#include <type_traits>

#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::ReadFile;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TTempDir;

// The options are shared by every writer object: each test starts from the defaults and leaves
// them so.
class WebUnicode : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    *VeltoFilters().HTMLOptions = THTMLFilterOptions();
    *VeltoFilters().CSS2Options = TCSS2FilterOptions();
  }
};

// The files a writer gives for Pages, by name.
template <class TFilter>
std::map<std::string, std::string> Export(const std::vector<TPage>& Pages) {
  TTempDir dir;
  {
    TFilter filter(dir.File("report.htm"));
    RunJob(filter, Pages);
  }
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Files()) files[name] = ReadFile(dir.File(name));
  return files;
}

// Where a writer's text element ends: the cell of the table writer, the DIV of the CSS2 writer.
template <class TFilter>
constexpr const char* TextEnd = std::is_same_v<TFilter, THTMLFilter> ? "</TD>" : "</DIV>";

template <class TFilter>
void CheckRunTexts() {
  struct TCase {
    const char* Why;
    const char* Text;  // UTF-8
    const char* Written;
  } cases[] = {
      {"Polish: ó is in Windows-1252, Ł and ź are not", "Łódź",
       "&#x141;\xF3"
       "d&#x17A;"},
      {"escapes right next to references", "Paweł & <Żółw>", "Pawe&#x142; &amp; &lt;&#x17B;\xF3&#x142;w&gt;"},
      {"a reference between two escapes", "&Ł<", "&amp;&#x141;&lt;"},
      {"Chinese", "北京 上海", "&#x5317;&#x4EAC; &#x4E0A;&#x6D77;"},
      {"Japanese kana", "ありがとう", "&#x3042;&#x308A;&#x304C;&#x3068;&#x3046;"},
      {"Greek and Cyrillic", "Αθήνα Москва",
       "&#x391;&#x3B8;&#x3AE;&#x3BD;&#x3B1; &#x41C;&#x43E;&#x441;&#x43A;&#x432;&#x430;"},
      {"Hebrew", "תל אביב", "&#x5EA;&#x5DC; &#x5D0;&#x5D1;&#x5D9;&#x5D1;"},
      {"emoji beyond U+FFFF: one reference, not two surrogates", "ok 😀!", "ok &#x1F600;!"},
      {"€ and … of Windows-1252 beside ₽", "€ 5 … ₽", "\x80 5 \x85 &#x20BD;"},
      {"a C1 control and a byte that is not UTF-8 stay \"?\"", "Ł\xC2\x85x\xFFy", "&#x141;?x?y"},
      {"a text that fits is written in Windows-1252", "Café Müller", "Caf\xE9 M\xFCller"},
  };
  test::TUtf8Texts utf8;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const std::string page =
        Export<TFilter>({{MakeRun(100, 100, c.Text, MakeFont("Arial", 10))}})["RPT0001.HTM"];
    EXPECT_NE(page.find(std::string(">") + c.Written + TextEnd<TFilter>), std::string::npos) << page;
    EXPECT_NE(page.find("charset=windows-1252"), std::string::npos);
  }
}

TEST_F(WebUnicode, HTMLTableRunTextsGoAsCharacterReferences) { CheckRunTexts<THTMLFilter>(); }
TEST_F(WebUnicode, CSS2RunTextsGoAsCharacterReferences) { CheckRunTexts<TCSS2Filter>(); }

template <class TFilter>
void CheckFontNames() {
  struct TCase {
    const char* Name;  // UTF-8
    const char* Family;
  } cases[] = {
      {"Łukasz Sans", "font-family: '&#x141;ukasz Sans';"},
      {"微软雅黑", "font-family: '&#x5FAE;&#x8F6F;&#x96C5;&#x9ED1;';"},
      // CSS escapes first, then HTML: the quote of the CSS string, then & and the reference.
      {"Ł'o & Co", "font-family: '&#x141;\\'o &amp; Co';"},
      {"Café Sans", "font-family: 'Caf\xE9 Sans';"},
      // A C1 control (a byte Windows-1252 leaves undefined) is no character: "?".
      {"A\xC2\x81" "B", "font-family: 'A?B';"},
  };
  test::TUtf8Texts utf8;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string page = Export<TFilter>({{MakeRun(100, 100, "x", MakeFont(c.Name, 10))}})["RPT0001.HTM"];
    EXPECT_NE(page.find(c.Family), std::string::npos) << page;
  }
}

TEST_F(WebUnicode, HTMLTableFontNamesGoAsCharacterReferences) { CheckFontNames<THTMLFilter>(); }
TEST_F(WebUnicode, CSS2FontNamesGoAsCharacterReferences) { CheckFontNames<TCSS2Filter>(); }

// The options are HTML text: their markup stays as it is, their characters beyond Windows-1252 go
// as references.
template <class TFilter, class TOptions>
void CheckOptionTexts(TOptions& Options) {
  Options.Title = "<B>Oddziały</B> — 支店";
  Options.PrevLinkText = "← Wstecz";
  Options.NextLinkText = "Dalej →";
  std::map<std::string, std::string> files;
  {
    test::TUtf8Texts utf8;
    files = Export<TFilter>({{MakeRun(100, 100, "a")}, {MakeRun(100, 100, "b")}});
  }
  ASSERT_EQ(files.size(), 2u);
  const std::string& page = files["RPT0002.HTM"];
  EXPECT_NE(page.find("<TITLE><B>Oddzia&#x142;y</B> \x97 &#x652F;&#x5E97;</TITLE>"), std::string::npos)
      << page;
  EXPECT_NE(
      page.find("<A HREF=\"RPT0001.HTM\">&#x2190; Wstecz</A> <A HREF=\"RPT0003.HTM\">Dalej &#x2192;</A>"),
      std::string::npos)
      << page;
}

TEST_F(WebUnicode, HTMLTableOptionTextsGoAsCharacterReferences) {
  CheckOptionTexts<THTMLFilter>(*VeltoFilters().HTMLOptions);
}
TEST_F(WebUnicode, CSS2OptionTextsGoAsCharacterReferences) {
  CheckOptionTexts<TCSS2Filter>(*VeltoFilters().CSS2Options);
}

// A report whose texts all fit in Windows-1252: bytes above 127 in texts, a font name and the
// options, and texts that need escaping. Given in Windows-1252.
std::vector<TPage> Cp1252Report() {
  return {
      {MakeRun(100, 100, "Caf\xE9 & Bar <b>", MakeFont("Arial", 10)),
       MakeRun(1800, 100, "\x80 12,50 \x93net\x94", MakeFont("Courier New", 10), taRightJustify, clYellow),
       MakeRun(1050, 300, "Na\xEFve \xC5ngstr\xF6m", MakeFont("Caf\xE9 Sans", 12, {TFontStyle::fsBold}),
               taCenter)},
      {MakeRun(100, 100, "\xA9 2026 \x96 \x85", MakeFont("Times New Roman", 9, {TFontStyle::fsItalic}))}};
}


template <class TFilter, class TOptions>
void CheckSameBytesInBothEncodings(TOptions& Options) {
  const std::string title = "<I>Ventes</I> \x97 caf\xE9",
                    prev =
                        "\xAB pr\xE9"
                        "c\xE9"
                        "dent",
                    next = "suivant \xBB";
  Options.Title = title, Options.PrevLinkText = prev, Options.NextLinkText = next;
  const auto cp1252 = Export<TFilter>(Cp1252Report());
  Options.Title = Cp1252ToUtf8(title), Options.PrevLinkText = Cp1252ToUtf8(prev),
  Options.NextLinkText = Cp1252ToUtf8(next);
  std::map<std::string, std::string> utf8;
  {
    test::TUtf8Texts texts;
    utf8 = Export<TFilter>(test::InUtf8(Cp1252Report()));
  }
  ASSERT_EQ(utf8.size(), 2u);
  ASSERT_EQ(cp1252.size(), 2u);
  for (const auto& [name, bytes] : cp1252) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(SameBytes(utf8[name], bytes));
  }
  EXPECT_NE(cp1252.at("RPT0001.HTM").find("font-family: 'Caf\xE9 Sans';"), std::string::npos);
}

TEST_F(WebUnicode, HTMLTablePagesAreTheSameInBothEncodingsWhenTheTextsFit) {
  CheckSameBytesInBothEncodings<THTMLFilter>(*VeltoFilters().HTMLOptions);
}
TEST_F(WebUnicode, CSS2PagesAreTheSameInBothEncodingsWhenTheTextsFit) {
  CheckSameBytesInBothEncodings<TCSS2Filter>(*VeltoFilters().CSS2Options);
}

}  // namespace
}  // namespace velto
