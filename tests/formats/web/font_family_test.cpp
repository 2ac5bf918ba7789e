// A font name is outside data: whatever it holds, both web writers name it as one font family and
// it adds no CSS declaration, no markup and no script to a page. Each row is a name as a recording
// may give it, with the family as the writers put it into the style attribute (before the
// attribute's own escaping); html5lib and Chromium then read the pages back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "formats/web/css2_filter.h"
#include "formats/web/html_filter.h"
#include "formats/web/web_page.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::FindProgram;
using test::ReadFile;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;
using test::WriteFile;

struct TFamilyCase {
  const char* Why;
  std::string Name;
  std::string Family;  // the CSS value of font-family
};

// clang-format off
const TFamilyCase FamilyCases[] = {
  // Ordinary names keep their bytes.
  {"one word", "Arial", "Arial"},
  {"words one space apart", "Times New Roman", "Times New Roman"},
  {"hyphen and digits", "Arial-Black Win95", "Arial-Black Win95"},
  // Anything else is one quoted string.
  {"overlay and remote load", "Arial;position:fixed;top:0;left:0;width:100%;height:100%;background:url(https://example.invalid/x.png)",
   "'Arial;position:fixed;top:0;left:0;width:100%;height:100%;background:url(https://example.invalid/x.png)'"},
  {"leaves the attribute for a script", "Arial\"><script>alert(1)</script><img src=x onerror=alert(2)>",
   "'Arial\"><script>alert(1)</script><img src=x onerror=alert(2)>'"},
  {"ends the string it is put in", "x\\';color:red;--a:'", "'x\\\\\\';color:red;--a:\\''"},
  {"a line end would cut the string", "a\nb;color:red\r", "'a\\A b;color:red\\D '"},
  {"a second family", "Arial, Comic Sans MS", "'Arial, Comic Sans MS'"},
  {"a comment", "Arial/*", "'Arial/*'"},
  {"a CSS-wide keyword is no family", "inherit", "'inherit'"},
  {"so is the reserved word in a name", "Default Sans", "'Default Sans'"},
  {"a word that starts with a digit", "3Com", "'3Com'"},
  {"spaces that a bare name would lose", " Times  New ", "' Times  New '"},
  {"a letter beyond ASCII", "Caf\xE9", "'Caf\xE9'"},
  {"an entity", "A&amp;B", "'A&amp;B'"},
};
// clang-format on

TEST(FontFamily, PlainNamesAsTheyAreOthersOneQuotedString) {
  for (const TFamilyCase& c : FamilyCases) {
    std::string family;
    AppendCSSFamily(family, c.Name);
    EXPECT_EQ(family, c.Family) << c.Why;
  }
}

// One page of each writer, one run a case: the run's text is "row" and the case's index.
struct TPages {
  TTempDir Dir;
  std::string HTML, CSS2;  // the pages' paths
};

void WritePages(TPages& Pages) {
  std::vector<test::TRun> runs;
  for (std::size_t i = 0; i < std::size(FamilyCases); ++i)
    runs.push_back(
        test::MakeRun(100, 100 + 60 * static_cast<double>(i), "row" + std::to_string(i),
                      test::MakeFont(FamilyCases[i].Name, 12)));  // 12 points: every cell has a style
  {
    THTMLFilter html(Pages.Dir.File("html.htm"));
    test::RunJob(html, {runs}, 2100, 2970, true);
  }
  std::filesystem::rename(Pages.Dir.File("RPT0001.HTM"), Pages.Dir.File("html-page.htm"));
  {
    TCSS2Filter css2(Pages.Dir.File("css2.htm"));
    test::RunJob(css2, {runs}, 2100, 2970, true);
  }
  std::filesystem::rename(Pages.Dir.File("RPT0001.HTM"), Pages.Dir.File("css2-page.htm"));
  Pages.HTML = Pages.Dir.File("html-page.htm");
  Pages.CSS2 = Pages.Dir.File("css2-page.htm");
}

TEST(FontFamily, BothWritersPutTheFamilyIntoTheStyleAttribute) {
  TPages pages;
  WritePages(pages);
  const std::string html = ReadFile(pages.HTML), css2 = ReadFile(pages.CSS2);
  for (std::size_t i = 0; i < std::size(FamilyCases); ++i) {
    const TFamilyCase& c = FamilyCases[i];
    std::string attribute;
    AppendHTMLEscaped(attribute, c.Family, true);
    const std::string row = "row" + std::to_string(i) + "</";
    EXPECT_NE(html.find(" STYLE=\"font-size: 12pt; font-family: " + attribute + "; color: #000000;\">" + row),
              std::string::npos)
        << c.Why << "\n"
        << html;
    EXPECT_NE(css2.find("font-size: 12pt;font-family: " + attribute + ";color: #000000;\">" + row),
              std::string::npos)
        << c.Why << "\n"
        << css2;
  }
}

// Every element's name, then for every element with a style its text and its style attribute as
// the parser reads it (in hexadecimal, windows-1252).
const char* const ReadStyles = R"(import sys, html5lib
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), namespaceHTMLElements=False)
print('TAGS ' + ' '.join(sorted({e.tag for e in doc.iter() if isinstance(e.tag, str)})))
for e in doc.iter():
    if isinstance(e.tag, str) and e.get('style') is not None and ''.join(e.itertext()).startswith('row'):
        print(''.join(e.itertext()) + ' ' + e.get('style').encode('cp1252').hex())
)";

std::string HexOf(std::string_view Bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : Bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

TEST(FontFamily, Html5libReadsOneStyleAttributeAndNoOtherElement) {
  VELTO_REQUIRE_READERS("python3:html5lib");
  TPages pages;
  WritePages(pages);
  WriteFile(pages.Dir.File("styles.py"), ReadStyles);
  struct {
    const std::string& Page;
    const char* Tags;
    std::string Before;  // the style up to the family
    std::string After;
  } writers[] = {
      {pages.HTML, "TAGS body head html meta style table tbody td title tr",
       "font-size: 12pt; font-family: ", "; color: #000000;"},
      {pages.CSS2, "TAGS body div head html meta style table tbody td title tr",
       "font-size: 12pt;font-family: ", ";color: #000000;"},
  };
  for (auto& w : writers) {
    SCOPED_TRACE(w.Page);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(pages.Dir.File("styles.py")) + " " +
                             ShellQuote(w.Page) + " 2>&1",
                         &out),
              0)
        << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), w.Tags);  // no script, no img, nothing from a name
    for (std::size_t i = 0; i < std::size(FamilyCases); ++i) {
      const std::string line = "row" + std::to_string(i) + " ";
      const std::size_t at = out.find("\n" + line);
      ASSERT_NE(at, std::string::npos) << FamilyCases[i].Why << "\n" << out;
      const std::string style =
          out.substr(at + 1 + line.size(), out.find('\n', at + 1) - at - 1 - line.size());
      EXPECT_NE(style.find(HexOf(w.Before + FamilyCases[i].Family + w.After)), std::string::npos)
          << FamilyCases[i].Why;
    }
  }
}

// Chromium's own reading of each style attribute: its properties must be those of the plain Arial
// row, and its family the one family the row's name gives, set through the CSS object model as a
// string. "same" when both hold.
std::string StyleVerdictScript() {
  std::string names = "[";
  for (const TFamilyCase& c : FamilyCases) {
    names += "'";
    for (unsigned char ch : c.Name) {  // windows-1252 of the names here is also their Latin-1
      static constexpr char digits[] = "0123456789abcdef";
      names += "\\x";
      names += digits[ch >> 4];
      names += digits[ch & 15];
    }
    names += "',";
  }
  names += "]";
  return "<script>\n"
         "const names = " +
         names +
         ";\n"
         "const props = e => Array.from(e.style).join(',');\n"
         "const rows = Array.from(document.querySelectorAll('[style]')).filter(e => "
         "/^row\\d+$/.test(e.textContent));\n"
         "const plain = props(rows.find(e => e.textContent === 'row0'));\n"
         "const lines = rows.map(e => {\n"
         "  const probe = document.createElement('span');\n"
         "  const name = names[Number(e.textContent.slice(3))];\n"
         "  probe.style.fontFamily = '\"' + name.replace(/[\\\\\"]/g, '\\\\$&')"
         ".replace(/[\\x00-\\x1f\\x7f]/g, ch => '\\\\' + ch.charCodeAt(0).toString(16) + ' ') + '\"';\n"
         "  const same = probe.style.fontFamily !== '' && probe.style.fontFamily === e.style.fontFamily && "
         "props(e) === plain;\n"
         "  return e.textContent + ' ' + (same ? 'same' : 'differs: ' + props(e) + ' / ' + "
         "e.style.fontFamily);\n"
         "});\n"
         "const out = document.createElement('pre');\n"
         "out.id = 'verdict';\n"
         "out.textContent = '\\n' + lines.join('\\n') + '\\n' + document.querySelectorAll('script').length + "
         "' scripts, ' + document.querySelectorAll('img').length + ' images\\n';\n"
         "document.body.appendChild(out);\n"
         "</script>\n";
}

TEST(FontFamily, ChromiumReadsOneFamilyAndNoOtherProperty) {
  VELTO_REQUIRE_READERS("chromium");
  const std::string chromium = FindProgram("chromium");
  TPages pages;
  WritePages(pages);
  for (const std::string& page : {pages.HTML, pages.CSS2}) {
    SCOPED_TRACE(page);
    // A copy of the page with the verdict's script after it: the page's own bytes come first.
    const std::string copy = page + ".verdict.htm";
    WriteFile(copy, ReadFile(page) + StyleVerdictScript());
    std::string out;
    ASSERT_EQ(RunCommand("timeout 120 " + chromium +
                             " --headless --disable-gpu --no-first-run --disable-background-networking"
                             " --disable-component-update --disable-sync --user-data-dir=" +
                             ShellQuote(pages.Dir.File("chromium-profile")) +
                             (::geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " +
                             ShellQuote("file://" + copy) + " 2>/dev/null",
                         &out),
              0)
        << out;
    for (std::size_t i = 0; i < std::size(FamilyCases); ++i)
      EXPECT_NE(out.find("\nrow" + std::to_string(i) + " same\n"), std::string::npos)
          << FamilyCases[i].Why << "\n"
          << out.substr(out.find("<pre id=\"verdict\">"));
    EXPECT_NE(out.find("\n1 scripts, 0 images\n"), std::string::npos);  // the verdict's own script alone
  }
}

}  // namespace
}  // namespace velto
